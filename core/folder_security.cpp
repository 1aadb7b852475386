#include "core/folder_security.h"

#include <aclapi.h>

#include <cstring>
#include <iterator>
#include <system_error>
#include <vector>

#include "core/local_memory.h"
#include "core/security_descriptor.h"
#include "core/unique_handle.h"

namespace Vexa::Zephronix {

namespace fs = std::filesystem;

namespace {

// NT SERVICE\TrustedInstaller: S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464.
bool IsTrustedInstaller(PSID sid) {
    constexpr DWORD kSubAuthorities[] = {80, 956008885, 3418522649, 1831038044, 1853292631, 2271478464};
    constexpr SID_IDENTIFIER_AUTHORITY kNtAuthority = SECURITY_NT_AUTHORITY;
    if (*GetSidSubAuthorityCount(sid) != std::size(kSubAuthorities) ||
        std::memcmp(GetSidIdentifierAuthority(sid), &kNtAuthority, sizeof kNtAuthority) != 0) {
        return false;
    }
    for (DWORD i = 0; i < std::size(kSubAuthorities); ++i) {
        if (*GetSidSubAuthority(sid, i) != kSubAuthorities[i]) {
            return false;
        }
    }
    return true;
}

// SYSTEM, Administrators, TrustedInstaller and the running user: who may change what the
// install relies on.
bool IsTrusted(PSID sid, PSID user) {
    if (!IsValidSid(sid)) {
        return false;
    }
    return IsWellKnownSid(sid, WinLocalSystemSid) || IsWellKnownSid(sid, WinBuiltinAdministratorsSid) ||
           IsTrustedInstaller(sid) || (user != nullptr && EqualSid(sid, user));
}

// The rights that let their holder change a folder of ROLE, or what lies in it.
ACCESS_MASK ChangingRights(FolderRole role) {
    // The root is not checked for DELETE: Windows grants Authenticated Users DELETE on C:\, and a
    // drive's root cannot be deleted or renamed.
    ACCESS_MASK rights = FILE_DELETE_CHILD | WRITE_DAC | WRITE_OWNER;
    if (role != FolderRole::Root) {
        rights |= DELETE;
    }
    if (role == FolderRole::ReusedFolder) {
        rights |= FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY;
    }
    return rights;
}

// The running user's SID, in the buffer of its TOKEN_USER; empty when the token cannot be read.
std::vector<BYTE> RunningUser() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return {};
    }
    const UniqueHandle owned(token);
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    if (size == 0 || !GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
        return {};
    }
    return buffer;
}

// Whether others can change the existing folder PATH; also when its descriptor cannot be read.
bool OthersCanChangeFolder(const fs::path& path, PSID user, FolderRole role) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
        return true;
    }
    const LocalMemory<void> owned(descriptor);
    return OthersCanChange(descriptor, user, role);
}

// Whether something exists at PATH: anything but "not found" (or a name that nothing can have)
// counts, so that a folder that cannot even be looked at is checked (and fails) rather than
// skipped.
bool Exists(const fs::path& path) {
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
        return true;
    }
    const DWORD error = GetLastError();
    return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND && error != ERROR_INVALID_NAME;
}

}  // namespace

bool OthersCanChange(PSECURITY_DESCRIPTOR descriptor, PSID user, FolderRole role) {
    PSID owner = nullptr;
    BOOL ownerDefaulted = FALSE;
    if (!GetSecurityDescriptorOwner(descriptor, &owner, &ownerDefaulted) || owner == nullptr ||
        !IsTrusted(owner, user)) {
        return true;
    }
    BOOL present = FALSE;
    BOOL daclDefaulted = FALSE;
    PACL dacl = nullptr;
    if (!GetSecurityDescriptorDacl(descriptor, &present, &dacl, &daclDefaulted)) {
        return true;
    }
    if (!present || dacl == nullptr) {
        return true;  // no DACL: everyone may do everything
    }
    GENERIC_MAPPING mapping = {FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE, FILE_ALL_ACCESS};
    const ACCESS_MASK changing = ChangingRights(role);
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* entry = nullptr;
        if (!GetAce(dacl, i, &entry)) {
            return true;
        }
        const auto* header = static_cast<const ACE_HEADER*>(entry);
        if ((header->AceFlags & INHERIT_ONLY_ACE) != 0) {
            continue;  // for what is made inside the folder, not the folder itself
        }
        // Every kind of allow entry keeps its mask right after the header; deny entries never
        // grant anything, audit and label entries neither.
        PSID sid = nullptr;
        switch (header->AceType) {
            case ACCESS_ALLOWED_ACE_TYPE:
            case ACCESS_ALLOWED_CALLBACK_ACE_TYPE:
                sid = &static_cast<ACCESS_ALLOWED_ACE*>(entry)->SidStart;
                break;
            case ACCESS_ALLOWED_COMPOUND_ACE_TYPE:
            case ACCESS_ALLOWED_OBJECT_ACE_TYPE:
            case ACCESS_ALLOWED_CALLBACK_OBJECT_ACE_TYPE:
                break;  // not made for folders: its SID is not looked for, it counts as someone else
            default:
                continue;
        }
        ACCESS_MASK mask = static_cast<ACCESS_ALLOWED_ACE*>(entry)->Mask;
        MapGenericMask(&mask, &mapping);
        if ((mask & changing) != 0 && (sid == nullptr || !IsTrusted(sid, user))) {
            return true;
        }
    }
    return false;
}

std::optional<fs::path> FirstFolderOthersCanChange(const fs::path& folder, bool reuse) {
    std::error_code error;
    const fs::path full = fs::absolute(folder, error).lexically_normal();
    if (error || !full.has_root_path()) {
        return folder;
    }
    std::vector<BYTE> user = RunningUser();
    const PSID userSid = user.empty() ? nullptr : reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;

    std::vector<fs::path> chain = {full.root_path()};
    for (const fs::path& part : full.relative_path()) {
        if (!part.empty()) {
            chain.push_back(chain.back() / part);
        }
    }
    for (size_t i = 0; i < chain.size(); ++i) {
        if (!Exists(chain[i])) {
            break;  // nothing below a missing folder exists
        }
        const bool isFolder = i + 1 == chain.size();
        const FolderRole role = isFolder && reuse ? FolderRole::ReusedFolder
                                : i == 0          ? FolderRole::Root
                                                  : FolderRole::Ancestor;
        if (OthersCanChangeFolder(chain[i], userSid, role)) {
            return chain[i];
        }
    }
    return std::nullopt;
}

Expected<void> CreateAdminOnlyFolder(const fs::path& folder) {
    const SecurityDescriptor descriptor(kAdminOnlyFolderSddl);
    if (!descriptor.Valid()) {
        return LastError("ConvertStringSecurityDescriptorToSecurityDescriptorW", folder);
    }
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, descriptor.Get(), FALSE};
    if (!CreateDirectoryW(folder.c_str(), &attributes)) {
        return LastError("CreateDirectoryW", folder);
    }
    return {};
}

}  // namespace Vexa::Zephronix
