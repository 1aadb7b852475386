#include "gate/folder_security.h"

#include <aclapi.h>
#include <sddl.h>

#include <cstring>
#include <iterator>
#include <vector>

#include "core/administration.h"
#include "core/object_security.h"
#include "core/security_descriptor.h"
#include "shared_with_driver/grow_buffer.h"
#include "shared_with_driver/unique_resource.h"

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
    return IsSystemOrAdministrators(sid) || IsTrustedInstaller(sid) || (user != nullptr && EqualSid(sid, user));
}

// The rights that let their holder change a file: what an entry that new files inherit must
// not give anyone else in a folder that the DLLs are written into.
constexpr ACCESS_MASK kFileChangingRights =
    FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_WRITE_ATTRIBUTES | DELETE | WRITE_DAC | WRITE_OWNER;

// The rights that let their holder change a folder of ROLE, or what lies in it.
ACCESS_MASK ChangingRights(FolderRole role) {
    if (role == FolderRole::File) {
        return kFileChangingRights;
    }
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

// The running user's SID, in the buffer of its TOKEN_USER; empty when the token cannot be read.
std::vector<std::uint8_t> RunningUser() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return {};
    }
    const UniqueHandle owned(token);
    std::vector<std::uint8_t> buffer;
    GrowBytes(buffer, [token](BYTE* data, DWORD& size) {
        return GetTokenInformation(token, TokenUser, data, size, &size) ? ERROR_SUCCESS
                                                                        : static_cast<LSTATUS>(GetLastError());
    });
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
    const ACCESS_MASK changing = ChangingRights(role);
    const auto entries =
        AllowEntries(dacl, {FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE, FILE_ALL_ACCESS});
    if (!entries) {
        return true;
    }
    for (const AllowEntry& entry : *entries) {
        // An entry that files inherit gives its rights to every DLL written into the folder;
        // CREATOR OWNER stands for whoever makes the file, which is the install itself.
        const bool filesInherit = (entry.flags & OBJECT_INHERIT_ACE) != 0 && role == FolderRole::ReusedFolder;
        const bool forFolder = (entry.flags & INHERIT_ONLY_ACE) == 0;
        if (!forFolder && !filesInherit) {
            continue;  // for what is made inside the folder, not the folder itself
        }
        const PSID sid = entry.sid;
        const ACCESS_MASK mask = entry.mask;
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

namespace {

// The running user's SID, read once; null when the token cannot be read.
PSID RunningUserSid() {
    static const std::vector<std::uint8_t> user = RunningUser();
    return user.empty() ? nullptr : reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid;
}

}  // namespace

bool OthersCanChangeFolder(HANDLE folder, FolderRole role) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(folder, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr,
                        nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
        return true;
    }
    const LocalMemory<void> owned(descriptor);
    return OthersCanChange(descriptor, RunningUserSid(), role);
}

FileSecurity JudgeFileSecurity(HANDLE file) {
    if (!OwnedByAdministrationOrUser(file)) {
        return FileSecurity::OwnedByOthers;
    }
    return OthersCanChangeFolder(file, FolderRole::File) ? FileSecurity::OthersCanChange : FileSecurity::Safe;
}

bool OwnedByAdministrationOrUser(HANDLE object) {
    std::vector<BYTE> owner = OwnerOf(object, SE_FILE_OBJECT);
    return !owner.empty() && IsTrusted(owner.data(), RunningUserSid());
}

std::wstring RunningUserSidText() {
    const PSID user = RunningUserSid();
    wchar_t* text = nullptr;
    if (user == nullptr || !ConvertSidToStringSidW(user, &text)) {
        return {};
    }
    const LocalMemory<wchar_t> owned(text);
    return text;
}

Expected<void> CreateAdminOnlyFolder(const fs::path& folder) {
    const SecurityDescriptor descriptor(kAdminOnlyFolderSddl);
    if (!descriptor.Valid()) {
        return LastError().With("ConvertStringSecurityDescriptorToSecurityDescriptorW", folder);
    }
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, descriptor.Get(), FALSE};
    if (!CreateDirectoryW(folder.c_str(), &attributes)) {
        return LastError().With("CreateDirectoryW", folder);
    }
    return {};
}

}  // namespace Vexa::Zephronix
