#pragma once

#include <string>
#include <vector>

#include "core/expected.h"
#include "record/run_record.h"

namespace Vexa::Zephronix {

// Finishes the uninstall that RECORD holds, stopped half-way: the files that it unregistered (and
// that no class key names again) go, the running utility that it moved out of its folder goes,
// and, when no class key of the driver is left, the Apps & features entry, the kept exe of the
// utility and the event source go as the uninstall removes them (RemoveEntryAndKeptExe). The
// folders of installs are kept on their list while they are there. Files that a program has
// loaded go into IN_USE. The Errors name what is left.
[[nodiscard]] Expected<void> FinishUninstall(RunRecord& record, std::vector<std::wstring>& inUse);

}  // namespace Vexa::Zephronix
