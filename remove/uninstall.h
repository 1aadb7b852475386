#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/expected.h"
#include "core/file_entry.h"

namespace Vexa::Zephronix {

// --uninstall: unregisters both driver DLLs, deletes them, removes their folder and the folders
// that installs made when they are left empty. The value is true when afterwards no class key of
// the driver is left in either view (the files that could not be deleted aside); IN_USE receives
// the files that were unregistered but could not be deleted. What it is about to remove is
// recorded first, so that the next run finishes a run that was killed.
Expected<bool> Uninstall(std::vector<std::wstring>& inUse);
Expected<bool> Uninstall();

// Adds the registered path to the list, or logs "Found: " with the not-installed text.
void CollectInstalledFile(std::vector<FileEntry>& files, const std::optional<std::wstring>& path,
                          const char* notInstalledText);

// The file that a registered value names as Windows opens it, when it can be a file of ours: a
// path on a drive letter ("X:\...") whose file name is the DLL's name, letter case aside.
// Nothing for relative paths, shares and device paths ("\\server\...", "\\?\...").
std::optional<std::wstring> PathOfOurs(const std::wstring& value, const std::wstring& dllName);
inline bool IsPathOfOurs(const std::wstring& value, const std::wstring& dllName) {
    return PathOfOurs(value, dllName).has_value();
}

}  // namespace Vexa::Zephronix
