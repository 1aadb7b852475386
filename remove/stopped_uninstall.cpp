#include "remove/stopped_uninstall.h"

#include "core/bitness.h"
#include "journal/journal_shapes.h"
#include "journal/product_keys.h"
#include "listed/uninstall_entry.h"
#include "registration/class_key.h"
#include "removal/run_remnants.h"
#include "remove/entry_and_kept_exe.h"

namespace Vexa::Zephronix {

Expected<void> FinishUninstall(Journal& record, std::vector<std::wstring>& inUse) {
    Expected<void> finished = RemoveDoneFiles(record.Read(Journal::kPrevious), RecordedShape::File, inUse);
    for (const std::wstring& moved : record.Read(Journal::kStaged)) {
        finished.Add(DeleteOrLeft(moved, RecordedShape::Moved));
    }
    // Stopped before the driver was unregistered, the entry stays with the copy.
    if (finished.HasValue() && !ClassKeyExists(Bitness::X64) && !ClassKeyExists(Bitness::X86)) {
        finished.Add(RemoveEntryAndKeptCopy(EntryKeptCopy(), record, inUse));
        if (finished.HasValue()) {
            finished.Add(RemoveEventSourceWithoutEntry());
        }
    }
    finished.Add(KeepFoldersOfRun(record));
    return finished;
}

}  // namespace Vexa::Zephronix
