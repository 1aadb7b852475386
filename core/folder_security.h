#pragma once

#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>

#include "core/expected.h"

namespace Vexa::Zephronix {

// What a folder is to an install: the drive's root, a folder above the install folder, or the
// install folder itself when it exists already and will be written into.
enum class FolderRole { Root, Ancestor, ReusedFolder };

// Whether a SID other than SYSTEM, Administrators, TrustedInstaller and USER can change a folder
// that has this descriptor (its owner and DACL).
bool OthersCanChange(PSECURITY_DESCRIPTOR descriptor, PSID user, FolderRole role);

// The first existing folder from the drive root down to FOLDER (FOLDER itself included when it
// exists; REUSE: FOLDER exists and will be written into) that others can change; nothing when
// none. A folder whose owner and DACL cannot be read counts as failing. The running user (read
// from the process token) is not one of the others.
std::optional<std::filesystem::path> FirstFolderOthersCanChange(const std::filesystem::path& folder, bool reuse);

// The security descriptor of every folder the install makes: a protected DACL, SYSTEM and
// Administrators full control; Users and ALL APPLICATION PACKAGES (sandboxed programs, games
// among them, must load the DLL) read and execute; every entry inherited by files and
// subfolders, so nothing comes from the parent.
inline constexpr wchar_t kAdminOnlyFolderSddl[] =
    L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)(A;OICI;0x1200a9;;;AC)";

// Creates one folder (not its parents) with that descriptor, in the CreateDirectoryW call itself.
Expected<void> CreateAdminOnlyFolder(const std::filesystem::path& folder);

}  // namespace Vexa::Zephronix
