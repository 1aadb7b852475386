#pragma once

#include <windows.h>

#include <filesystem>
#include <string>

#include "core/expected.h"

namespace Vexa::Zephronix {

// What a folder is to an install: the drive's root, a folder above the install folder, or the
// install folder itself when it exists already and will be written into; or a file in it that is
// kept as it is (a DLL or the kept copy that already holds the carried bytes) or vouched for.
enum class FolderRole { Root, Ancestor, ReusedFolder, File };

// Whether a SID other than SYSTEM, Administrators, TrustedInstaller and USER can change a folder
// (or, as FolderRole::File, a file) that has this descriptor (its owner and DACL).
bool OthersCanChange(PSECURITY_DESCRIPTOR descriptor, PSID user, FolderRole role);

// Whether others can change the folder (or file) open as FOLDER (with READ_CONTROL), judged from
// its own owner and DACL; also when they cannot be read. USER is the running user (from the
// process token).
bool OthersCanChangeFolder(HANDLE folder, FolderRole role);

// Who may change the file open as FILE (with READ_CONTROL), judged from its own owner and DACL:
// a file that the elevated run keeps as it is or vouches for must be Safe.
enum class FileSecurity {
    Safe,             // owned by SYSTEM, Administrators, TrustedInstaller or the running user, who
                      // alone may change it
    OwnedByOthers,    // somebody else owns it (or its owner cannot be read)
    OthersCanChange,  // somebody else may change, delete or re-permit it (or its DACL cannot be read)
};
FileSecurity JudgeFileSecurity(HANDLE file);

// Whether the file or folder open as OBJECT (with READ_CONTROL) is owned by SYSTEM,
// Administrators, TrustedInstaller or the running user; false when its owner cannot be read.
bool OwnedByAdministrationOrUser(HANDLE object);

// The running user's SID in its text form ("S-1-5-..."); empty when the token cannot be read.
std::wstring RunningUserSidText();

// The security descriptor of every folder the install makes: a protected DACL, SYSTEM and
// Administrators full control; Users and ALL APPLICATION PACKAGES (sandboxed programs, games
// among them, must load the DLL) read and execute; every entry inherited by files and
// subfolders, so nothing comes from the parent.
inline constexpr wchar_t kAdminOnlyFolderSddl[] =
    L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)(A;OICI;0x1200a9;;;AC)";

// Creates one folder (not its parents) with that descriptor, in the CreateDirectoryW call itself.
Expected<void> CreateAdminOnlyFolder(const std::filesystem::path& folder);

// The security descriptor that every DLL is written with, whatever its folder hands down: the
// same entries for a file, which hands nothing down.
inline constexpr wchar_t kAdminOnlyFileSddl[] = L"D:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;0x1200a9;;;BU)(A;;0x1200a9;;;AC)";

}  // namespace Vexa::Zephronix
