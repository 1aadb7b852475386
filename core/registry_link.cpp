#include "core/registry_link.h"

#include <iterator>

#include "core/key_take_back.h"

namespace Vexa::Zephronix {

namespace {

// ntdll's NtDeleteKey (ZwDeleteKey in the driver kit): the one call that deletes the key that a
// handle holds, which is how a link itself goes; RegDeleteKeyExW opens the name again and would
// follow it.
using NtDeleteKeyCall = LONG(NTAPI*)(HANDLE key);
using RtlNtStatusToDosErrorCall = ULONG(NTAPI*)(LONG status);

template <typename Call>
Call NtdllCall(const char* name) {
    return reinterpret_cast<Call>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), name)));
}

// The names of the keys right below KEY, all read before any of them goes (a deletion renumbers
// the rest).
LSTATUS SubKeyNames(HKEY key, std::vector<std::wstring>& names) {
    for (DWORD index = 0;; ++index) {
        wchar_t name[256] = {};  // a key's name has at most 255 characters
        DWORD length = static_cast<DWORD>(std::size(name));
        const LSTATUS status = RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (status != ERROR_SUCCESS) {
            return status == ERROR_NO_MORE_ITEMS ? ERROR_SUCCESS : status;
        }
        names.emplace_back(name, length);
    }
}

// NAME below PARENT itself, a link included, opened with ACCESS and KEY_QUERY_VALUE (which tells a
// link).
LSTATUS OpenItself(HKEY parent, const std::wstring& name, REGSAM access, RegistryKey& key) {
    return RegOpenKeyExW(parent, name.c_str(), REG_OPTION_OPEN_LINK, access | KEY_QUERY_VALUE, key.Receive());
}

// NAME's path below HKEY_LOCAL_MACHINE, the path of its parent given.
std::wstring Joined(const std::wstring& parentPath, const std::wstring& name) {
    std::wstring path = parentPath;
    path += L'\\';
    path += name;
    return path;
}

}  // namespace

bool IsRegistryLink(HKEY key) {
    DWORD type = REG_NONE;
    return RegQueryValueExW(key, L"SymbolicLinkValue", nullptr, &type, nullptr, nullptr) == ERROR_SUCCESS &&
           type == REG_LINK;
}

LSTATUS DeleteOpenKey(HKEY key) {
    static const auto deleteKey = NtdllCall<NtDeleteKeyCall>("NtDeleteKey");
    static const auto toWin32 = NtdllCall<RtlNtStatusToDosErrorCall>("RtlNtStatusToDosError");
    if (deleteKey == nullptr || toWin32 == nullptr) {
        return ERROR_PROC_NOT_FOUND;
    }
    return static_cast<LSTATUS>(toWin32(deleteKey(key)));
}

LSTATUS OpenKeyNoLink(HKEY parent, const std::wstring& name, REGSAM access, RegistryKey& key) {
    const LSTATUS status = OpenItself(parent, name, access, key);
    if (status == ERROR_SUCCESS && IsRegistryLink(key.Get())) {
        key.Close();
        return ERROR_FILE_NOT_FOUND;
    }
    return status;
}

LSTATUS CreateKeyNoLink(HKEY parent, const std::wstring& name, REGSAM access, SECURITY_ATTRIBUTES* security,
                        RegistryKey& key, DWORD* disposition, const std::wstring& parentPath, RemovedLinks& links) {
    // Whoever made the link may make it again at once: each round removes one, a few at most.
    LSTATUS status = ERROR_ACCESS_DENIED;
    for (int round = 0; round < 4; ++round) {
        status = RegCreateKeyExW(parent, name.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE | REG_OPTION_OPEN_LINK,
                                 access | KEY_QUERY_VALUE | DELETE, security, key.Receive(), disposition);
        if (status != ERROR_SUCCESS || !IsRegistryLink(key.Get())) {
            return status;
        }
        status = DeleteOpenKey(key.Get());
        key.Close();
        if (status != ERROR_SUCCESS) {
            return status;
        }
        links.push_back(Joined(parentPath, name));
    }
    return status;
}

LSTATUS DeleteKeyNoLink(HKEY parent, const std::wstring& name, const std::wstring& parentPath, RemovedLinks& links) {
    constexpr REGSAM kAccess = DELETE | KEY_ENUMERATE_SUB_KEYS;
    RegistryKey key;
    LSTATUS status = OpenItself(parent, name, kAccess, key);
    if (status == ERROR_ACCESS_DENIED && TakeBackKey(parent, name) == ERROR_SUCCESS) {
        status = OpenItself(parent, name, kAccess, key);
    }
    if (status == ERROR_FILE_NOT_FOUND) {
        return ERROR_SUCCESS;
    }
    if (status != ERROR_SUCCESS) {
        return status;
    }
    const std::wstring path = Joined(parentPath, name);
    if (IsRegistryLink(key.Get())) {
        status = DeleteOpenKey(key.Get());
        if (status == ERROR_SUCCESS) {
            links.push_back(path);
        }
        return status;
    }
    std::vector<std::wstring> below;
    if (status = SubKeyNames(key.Get(), below); status != ERROR_SUCCESS) {
        return status;
    }
    for (const std::wstring& subKey : below) {
        if (status = DeleteKeyNoLink(key.Get(), subKey, path, links); status != ERROR_SUCCESS) {
            return status;
        }
    }
    return DeleteOpenKey(key.Get());
}

}  // namespace Vexa::Zephronix
