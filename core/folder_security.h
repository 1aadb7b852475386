#pragma once

#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>

namespace Vexa::Zephronix {

// What a folder is to an install: the drive's root, a folder above the install folder, or the
// install folder itself when it exists already and will be written into.
enum class FolderRole { Root, Ancestor, ReusedFolder };

// Whether a SID other than SYSTEM, Administrators, TrustedInstaller and USER can change a folder
// that has this descriptor (its owner and DACL).
bool OthersCanChange(PSECURITY_DESCRIPTOR descriptor, PSID user, FolderRole role);

// The first existing folder from the drive root down to FOLDER (FOLDER itself included when it
// exists; REUSE: FOLDER exists and will be written into) that others can change; nothing when
// none. A folder whose owner and DACL cannot be read counts as failing. USER is the running
// user (from the process token).
std::optional<std::filesystem::path> FirstFolderOthersCanChange(const std::filesystem::path& folder, bool reuse);

// Creates one folder (not its parents) with a protected DACL: SYSTEM and Administrators full
// control, Users and ALL APPLICATION PACKAGES read and execute, inherited by files and
// subfolders, all in the CreateDirectoryW call itself. False (last error set) on failure.
bool CreateAdminOnlyFolder(const std::filesystem::path& folder);

std::wstring AdminOnlyFolderSddl();  // the SDDL that CreateAdminOnlyFolder uses, for tests

}  // namespace Vexa::Zephronix
