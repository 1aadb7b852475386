#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/expected.h"

namespace Vexa::Zephronix {

// The deletions that Windows carries out at the next restart (PendingFileRenameOperations):
// an uninstall schedules the files it could not delete, an install cancels those it writes again.

struct RestartRemoval {
    bool scheduled = false;  // at least one file goes at the next restart
};

// Schedules each file, then its folder, then each of FOLDERS (the deepest first), for deletion at
// the next restart, and logs "Delete at restart: " for each file. A file that a class key names
// at this point is skipped: the driver registered there must survive the restart. What is
// pending already is not scheduled again, and a file of it counts as scheduled. The Errors name
// each file that could not be scheduled; the others are scheduled all the same.
Expected<RestartRemoval> ScheduleRemovalAtRestart(const std::vector<std::wstring>& files,
                                                  const std::vector<std::wstring>& folders = {});

// Whether the deletion of PATH itself is pending at the next restart. Reads only.
bool DeletedAtRestart(const std::filesystem::path& path);

// Given the paths whose deletions are about to be cancelled, before anything is cancelled:
// whoever cancels keeps them (in the record of the run), so that a roll back can schedule them
// again.
using KeepCancelled = std::function<Expected<void>(const std::vector<std::wstring>& paths)>;

// Takes out of the deletions that Windows carries out at the next restart
// (PendingFileRenameOperations) each one whose file is one of FILES or a folder above one of
// them, and logs "Cancelled delete at restart: " for it. Every other entry stays as it is.
// KEEP is given the paths first; when it fails, nothing is cancelled and its failure is returned.
// An Error when the entries could not be changed.
Expected<void> CancelDeletionsAtRestart(const std::vector<std::filesystem::path>& files, const KeepCancelled& keep);

// Whether an operation at the next restart deletes FILE, moves it or a folder above it away, or
// moves another file onto it. Reads only.
bool ChangedAtRestart(const std::filesystem::path& file);

}  // namespace Vexa::Zephronix
