#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace Vexa::Zephronix {

// The deletions that Windows carries out at the next restart (PendingFileRenameOperations):
// an uninstall schedules the files it could not delete, an install cancels those it writes again.

struct RestartRemoval {
    bool scheduled = false;  // at least one file goes at the next restart
    bool failed = false;     // a file could not be scheduled
};

// Schedules each file, then its folder, for deletion at the next restart, and logs
// "Delete at restart: " for each file. A file that a class key names at this point is skipped:
// the driver registered there must survive the restart.
RestartRemoval ScheduleRemovalAtRestart(const std::vector<std::wstring>& files);

// Takes out of the deletions that Windows carries out at the next restart
// (PendingFileRenameOperations) each one whose file is one of FILES or a folder above one of
// them, and logs "Cancelled delete at restart: " for it. Every other entry stays as it is.
// False, with an Error logged, when the entries could not be changed.
bool CancelDeletionsAtRestart(const std::vector<std::filesystem::path>& files);

}  // namespace Vexa::Zephronix
