#pragma once

#include <string>
#include <vector>

#include "core/expected.h"

namespace Vexa::Zephronix {

// --uninstall: unregisters both driver DLLs, deletes them, removes their folder and the folders
// that installs made when they are left empty. It goes on past a failure with what it can still
// do; the failures say why the uninstall has not reached its end, at which no class key of the
// driver is left in either view (the files that could not be deleted aside). IN_USE receives the
// files that were unregistered but could not be deleted. Once no class key is left, the Apps &
// features entry, the event source and the kept copy of the utility go too; when the running exe is
// that copy, it leaves its folder for the Windows folder's Temp and goes at the next restart. What
// it is about to remove is recorded first, so that the next run finishes a run that was killed.
Expected<void> Uninstall(std::vector<std::wstring>& inUse);

}  // namespace Vexa::Zephronix
