#pragma once

#include <windows.h>

#include <filesystem>
#include <string>

namespace Vexa::Zephronix {

// What a folder is to an install: the drive's root, a folder above the install folder, or the
// install folder itself when it exists already and will be written into.
enum class FolderRole { Root, Ancestor, ReusedFolder };

// Whether a SID other than SYSTEM, Administrators, TrustedInstaller and USER can change a folder
// that has this descriptor (its owner and DACL).
bool OthersCanChange(PSECURITY_DESCRIPTOR descriptor, PSID user, FolderRole role);

// Whether others can change the folder open as FOLDER (with READ_CONTROL), judged from its own
// owner and DACL; also when they cannot be read. USER is the running user (from the process
// token).
bool OthersCanChangeFolder(HANDLE folder, FolderRole role);

// Creates one folder (not its parents) with a protected DACL: SYSTEM and Administrators full
// control, Users and ALL APPLICATION PACKAGES read and execute, inherited by files and
// subfolders, all in the CreateDirectoryW call itself. False (last error set) on failure.
bool CreateAdminOnlyFolder(const std::filesystem::path& folder);

std::wstring AdminOnlyFolderSddl();  // the SDDL that CreateAdminOnlyFolder uses, for tests

// The DACL that every DLL is written with, whatever its folder hands down: protected, SYSTEM and
// Administrators full control, Users and ALL APPLICATION PACKAGES read and execute.
std::wstring AdminOnlyFileSddl();

}  // namespace Vexa::Zephronix
