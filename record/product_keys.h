#pragma once

#include "core/expected.h"
#include "record/run_record.h"

namespace Vexa::Zephronix {

// The keys that an install writes for Windows beside the driver's class keys: the Apps & features
// entry and the event source. One of each for the machine, whatever was installed where.

// Copies both, as they are, into RECORD before the install writes them.
[[nodiscard]] Expected<void> SaveProductKeys(RunRecord& record);

// Puts both back as RECORD saved them; the Errors name what is left.
[[nodiscard]] Expected<void> RestoreProductKeys(RunRecord& record);

// Deletes the Apps & features entry, logging it when it was there. The uninstall leaves the event
// source until it has reported its own event under it (RemoveEventSourceWithoutEntry).
[[nodiscard]] Expected<void> RemoveUninstallEntryKey();

// Deletes the event source, logging it when it was there, when no Apps & features entry is left:
// an uninstall has removed it, or there was none.
[[nodiscard]] Expected<void> RemoveEventSourceWithoutEntry();

}  // namespace Vexa::Zephronix
