#pragma once

#include <string>
#include <vector>

namespace Vexa::Zephronix {

struct RestartRemoval {
    bool scheduled = false;  // at least one file goes at the next restart
    bool failed = false;     // a file could not be scheduled
};

// Schedules each file, then its folder, for deletion at the next restart, and logs
// "Delete at restart: " for each file. A file that a class key names at this point is skipped:
// the driver registered there must survive the restart.
RestartRemoval ScheduleRemovalAtRestart(const std::vector<std::wstring>& files);

}  // namespace Vexa::Zephronix
