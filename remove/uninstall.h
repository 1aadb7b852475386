#pragma once

#include <string>
#include <vector>

#include "core/expected.h"
#include "core/failure_report.h"

namespace Vexa::Zephronix {

// --uninstall: unregisters both driver DLLs, deletes them, removes their folder and the folders
// that installs made when they are left empty. It goes on past a failure with what it can still
// do; the failures say why the uninstall has not reached its end, at which no class key of the
// driver is left in either view (the files that could not be deleted aside). IN_USE receives the
// files that were unregistered but could not be deleted. Once no class key is left, the Apps &
// features entry, the event source and the kept copy of the utility go too; when the running exe is
// that copy, it leaves its folder for the Windows folder's Temp and goes at the next restart. What
// it is about to remove is recorded first, so that the next run finishes a run that was killed.
// The failures returned are logged when the uninstall has ended; what it notes on the way (COM
// initialized already, a DLL that cannot be read, a folder that stays) goes to REPORT at once.
// The current folder is the caller's to leave: one in the install folder would keep it.
Expected<void> Uninstall(std::vector<std::wstring>& inUse, const FailureReport& report);

}  // namespace Vexa::Zephronix
