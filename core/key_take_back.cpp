#include "core/key_take_back.h"

#include "core/security_descriptor.h"
#include "shared_with_driver/unique_resource.h"

namespace Vexa::Zephronix {

namespace {

// Enables one privilege of the process token for as long as it lives, and puts back the state
// that it had.
class EnabledPrivilege {
public:
    explicit EnabledPrivilege(const wchar_t* name) {
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) {
            return;
        }
        token_ = UniqueHandle(token);
        TOKEN_PRIVILEGES wanted = {};
        wanted.PrivilegeCount = 1;
        wanted.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
        DWORD size = sizeof previous_;
        if (!LookupPrivilegeValueW(nullptr, name, &wanted.Privileges[0].Luid) ||
            !AdjustTokenPrivileges(token_.Get(), FALSE, &wanted, sizeof previous_, &previous_, &size)) {
            token_.Close();
        }
    }
    ~EnabledPrivilege() {
        if (token_.Valid() && previous_.PrivilegeCount != 0) {
            AdjustTokenPrivileges(token_.Get(), FALSE, &previous_, 0, nullptr, nullptr);
        }
    }
    EnabledPrivilege(const EnabledPrivilege&) = delete;
    EnabledPrivilege& operator=(const EnabledPrivilege&) = delete;

private:
    UniqueHandle token_;
    TOKEN_PRIVILEGES previous_ = {};  // empty when nothing was changed
};

// Opens NAME below PARENT itself with ACCESS and gives it what INFORMATION names of DESCRIPTOR.
LSTATUS SetKeySecurity(HKEY parent, const std::wstring& name, REGSAM access, SECURITY_INFORMATION information,
                       PSECURITY_DESCRIPTOR descriptor) {
    RegistryKey key;
    LSTATUS status = RegOpenKeyExW(parent, name.c_str(), REG_OPTION_OPEN_LINK, access, key.Receive());
    if (status == ERROR_SUCCESS) {
        status = RegSetKeySecurity(key.Get(), information, descriptor);
    }
    return status;
}

}  // namespace

LSTATUS TakeBackKey(HKEY parent, const std::wstring& name) {
    const SecurityDescriptor descriptor(kAdminOnlyKeySddl);
    if (!descriptor.Valid()) {
        return static_cast<LSTATUS>(GetLastError());
    }
    {
        const EnabledPrivilege takeOwnership(SE_TAKE_OWNERSHIP_NAME);
        if (const LSTATUS owned =
                SetKeySecurity(parent, name, WRITE_OWNER, OWNER_SECURITY_INFORMATION, descriptor.Get());
            owned != ERROR_SUCCESS) {
            return owned;
        }
    }
    // Its owner may always change its DACL.
    return SetKeySecurity(parent, name, WRITE_DAC, DACL_SECURITY_INFORMATION, descriptor.Get());
}

}  // namespace Vexa::Zephronix
