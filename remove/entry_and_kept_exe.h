#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/expected.h"
#include "journal/journal.h"

namespace Vexa::Zephronix {

// Removes the Apps & features entry and the kept copy of the utility that it names (KEPT, when the
// entry names one), in the one order that an uninstall and the finishing of a stopped uninstall
// both keep; the event source, whose texts the copy carries, goes after them, once no entry is
// left (RemoveEventSourceWithoutEntry). The copy is recorded in RECORD first and goes last: a run
// stopped in between leaves no entry that names a missing file, and the next run, which finishes
// this one, deletes the copy. When the copy is the running exe, which cannot delete its own file,
// it leaves the install folder for a name of its own in the Windows folder's Temp (recorded first
// too) and goes from there at the next restart; the folder can then go now. Elsewhere, or when it
// is held open, it is handed on to IN_USE for the restart.
[[nodiscard]] Expected<void> RemoveEntryAndKeptCopy(const std::optional<std::wstring>& kept, Journal& record,
                                                    std::vector<std::wstring>& inUse);

}  // namespace Vexa::Zephronix
