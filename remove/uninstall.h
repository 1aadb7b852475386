#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/expected.h"
#include "core/failure_report.h"
#include "record/run_record.h"

namespace Vexa::Zephronix {

// --uninstall: unregisters both driver DLLs, deletes them, removes their folder and the folders
// that installs made when they are left empty. It goes on past a failure with what it can still
// do; the failures say why the uninstall has not reached its end, at which no class key of the
// driver is left in either view (the files that could not be deleted aside). IN_USE receives the
// files that were unregistered but could not be deleted. Once no class key is left, the Apps &
// features entry, the event source and the kept exe go too; when the running exe is
// that copy, it leaves its folder for the Windows folder's Temp and goes at the next restart. What
// it is about to remove is recorded first, so that the next run finishes a run that was killed.
// The failures returned are logged when the uninstall has ended; what it notes on the way (COM
// initialized already, a DLL that cannot be read, a folder that stays) goes to REPORT at once.
// The current folder is the caller's to leave: one in the install folder would keep it.
Expected<void> Uninstall(std::vector<std::wstring>& inUse, const FailureReport& report);

// Removes the Apps & features entry and the kept exe that it names (KEPT_EXE, when the entry
// names one), in the one order that an uninstall and the finishing of a stopped uninstall both
// keep; the event source, whose texts the copy carries, goes after them, once no entry is left
// (RemoveEventSourceWithoutEntry). The copy is recorded in RECORD first and goes last: a run
// stopped in between leaves no entry that names a missing file, and the next run, which finishes
// this one, deletes the copy. When the copy is the running exe, which cannot delete its own file,
// it leaves the install folder for a name of its own in the Windows folder's Temp (recorded first
// too) and goes from there at the next restart; the folder can then go now. Elsewhere, or when it
// is held open, it is handed on to IN_USE for the restart.
[[nodiscard]] Expected<void> RemoveEntryAndKeptExe(const std::optional<std::wstring>& keptExe, RunRecord& record,
                                                   std::vector<std::wstring>& inUse);

}  // namespace Vexa::Zephronix
