#include "core/folder_security.h"

#include <aclapi.h>

#include <cstring>
#include <iterator>
#include <vector>

#include "core/security_descriptor.h"
#include "core/unique_resource.h"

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
    // Into a folder that is written into, nobody else may add a file (a DLL beside ours is
    // loaded before the system's), and nobody may change its attributes or data: an empty folder
    // on which a user holds either can be turned into a junction.
    if (role == FolderRole::ReusedFolder) {
        rights |= FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_WRITE_ATTRIBUTES | FILE_WRITE_EA;
    }
    return rights;
}

// The rights that let their holder change a file: what an entry that new files inherit must
// not give anyone else in a folder that the DLLs are written into.
constexpr ACCESS_MASK kFileChangingRights =
    FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_WRITE_ATTRIBUTES | DELETE | WRITE_DAC | WRITE_OWNER;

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
        // An entry that files inherit gives its rights to every DLL written into the folder;
        // CREATOR OWNER stands for whoever makes the file, which is the install itself.
        const bool filesInherit = (header->AceFlags & OBJECT_INHERIT_ACE) != 0 && role == FolderRole::ReusedFolder;
        const bool forFolder = (header->AceFlags & INHERIT_ONLY_ACE) == 0;
        if (!forFolder && !filesInherit) {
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
        const bool trusted = sid != nullptr && IsTrusted(sid, user);
        if (forFolder && (mask & changing) != 0 && !trusted) {
            return true;
        }
        const bool creator = sid != nullptr && IsWellKnownSid(sid, WinCreatorOwnerSid);
        if (filesInherit && (mask & kFileChangingRights) != 0 && !trusted && !creator) {
            return true;
        }
    }
    return false;
}

bool OthersCanChangeFolder(HANDLE folder, FolderRole role) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(folder, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr,
                        nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
        return true;
    }
    const LocalMemory<void> owned(descriptor);
    static const std::vector<BYTE> user = RunningUser();
    const PSID userSid = user.empty() ? nullptr : reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid;
    return OthersCanChange(descriptor, userSid, role);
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
