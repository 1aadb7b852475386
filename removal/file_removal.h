#pragma once

#include <vector>

#include "core/expected.h"
#include "removal/file_entry.h"

namespace Vexa::Zephronix {

// Deletes every file marked remove, a read-only one included; marks removed those that went.
std::vector<FileEntry> DeleteFiles(std::vector<FileEntry> files);

// Deletes a copy of the list and logs "Deleted: " or "Delete: Failed: " (with Windows' reason)
// for each marked file; returns the copy.
std::vector<FileEntry> DeleteFilesAndReport(const std::vector<FileEntry>& files);

// Removes the one folder that holds every listed file, when it is empty.
Expected<void> RemoveParentFolder(const std::vector<FileEntry>& files);

}  // namespace Vexa::Zephronix
