#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/expected.h"

namespace Vexa::Zephronix {

// The deletions that Windows carries out at the next restart (PendingFileRenameOperations):
// an uninstall schedules the files it could not delete, an install cancels those it writes again.

struct RestartRemoval {
    bool scheduled = false;  // at least one file goes at the next restart
};

// Schedules each file, then its folder, for deletion at the next restart, and logs
// "Delete at restart: " for each file. A file that a class key names at this point is skipped:
// the driver registered there must survive the restart. The Errors name each file that could
// not be scheduled; the others are scheduled all the same.
Expected<RestartRemoval> ScheduleRemovalAtRestart(const std::vector<std::wstring>& files);

// Takes out of the deletions that Windows carries out at the next restart
// (PendingFileRenameOperations) each one whose file is one of FILES or a folder above one of
// them, and logs "Cancelled delete at restart: " for it. Every other entry stays as it is.
// An Error when the entries could not be changed.
Expected<void> CancelDeletionsAtRestart(const std::vector<std::filesystem::path>& files);

}  // namespace Vexa::Zephronix
