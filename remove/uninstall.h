#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/expected.h"
#include "core/file_entry.h"

namespace Vexa::Zephronix {

// --uninstall: unregisters both driver DLLs, deletes them and removes their folder. The value
// is true when every registration found was removed (the files that could not be deleted
// aside); IN_USE receives the files that were unregistered but could not be deleted.
Expected<bool> Uninstall(std::vector<std::wstring>& inUse);
Expected<bool> Uninstall();

// Adds the registered path to the list, or logs "Found: " with the not-installed text.
void CollectInstalledFile(std::vector<FileEntry>& files, const std::optional<std::wstring>& path,
                          const char* notInstalledText);

// Whether a registered path can name a file of ours: an absolute path whose file name is the
// DLL's name, letter case aside.
bool IsPathOfOurs(const std::wstring& path, const std::wstring& dllName);

}  // namespace Vexa::Zephronix
