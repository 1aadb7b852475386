#pragma once

#include <vector>

#include "core/expected.h"
#include "removal/file_entry.h"

namespace Vexa::Zephronix {

// Deletes every file marked remove, a read-only one included, and logs "Deleted: FILE" for each
// that went; marks removed those that went. One that stays (a program has it loaded, say) is left
// to the caller.
std::vector<FileEntry> DeleteFiles(std::vector<FileEntry> files);

// Removes the one folder that holds every listed file, when it is empty.
Expected<void> RemoveParentFolder(const std::vector<FileEntry>& files);

}  // namespace Vexa::Zephronix
