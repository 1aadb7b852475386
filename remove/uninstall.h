#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/expected.h"
#include "core/file_entry.h"

namespace Vexa::Zephronix {

// --uninstall: unregisters both driver DLLs, deletes them and removes their folder.
Expected<bool> Uninstall();

// Adds the registered path to the list, or logs "Found: " with the not-installed text.
void CollectInstalledFile(std::vector<FileEntry>& files, const std::optional<std::wstring>& path,
                          const char* notInstalledText);

}  // namespace Vexa::Zephronix
