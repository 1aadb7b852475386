#pragma once

#include <string>
#include <vector>

#include "core/expected.h"
#include "record/run_record.h"

namespace Vexa::Zephronix {

// The ends of an install that RECORD holds: the install's own roll back and end, and the replay of
// an install that was stopped half-way (app/stopped_run.h) take the same steps.

// Puts back what the recorded install changed: both class keys and the keys written for Windows
// (the Apps & features entry, the event source) as they were, the files that the switch moved
// aside back in their places, and nothing left of the new copy (its files, its files under names
// of their own, the probe folders and the folders it made), and the deletions at the next restart
// that it cancelled scheduled again (their files go into IN_USE too). Logs what it restored; it
// goes on past a failure, and the Errors name each thing that is left.
[[nodiscard]] Expected<void> UndoInstall(RunRecord& record, std::vector<std::wstring>& inUse);

// Carries the recorded install to its end once its new registration stands: removes the copy that
// was installed before (when no class key names it any more), the files that the switch moved
// aside, files under names of their own and probe folders, and keeps the folders that the run
// made for the uninstall. Files that cannot be deleted now (a program has them loaded) go into
// IN_USE. The Errors name what is left.
[[nodiscard]] Expected<void> FinishInstall(const RunRecord& record, std::vector<std::wstring>& inUse);

}  // namespace Vexa::Zephronix
