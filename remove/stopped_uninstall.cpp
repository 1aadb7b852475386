#include "remove/stopped_uninstall.h"

#include "core/bitness.h"
#include "listed/uninstall_entry.h"
#include "record/product_keys.h"
#include "record/record_shapes.h"
#include "registration/class_key.h"
#include "removal/run_remnants.h"
#include "remove/uninstall.h"

namespace Vexa::Zephronix {

namespace {

// The entries of RECORD's LIST, then those of FORMER, the list that an uninstall of the release
// before kept them in.
std::vector<std::wstring> Entries(const RunRecord& record, const wchar_t* list, const wchar_t* former) {
    std::vector<std::wstring> entries = record.Read(list);
    const std::vector<std::wstring> before = record.Read(former);
    entries.insert(entries.end(), before.begin(), before.end());
    return entries;
}

}  // namespace

Expected<void> FinishUninstall(RunRecord& record, std::vector<std::wstring>& inUse) {
    Expected<void> finished =
        RemoveDoneFiles(Entries(record, RunRecord::kToRemove, RunRecord::kPrevious), RecordedShape::File, inUse);
    for (const std::wstring& moved : Entries(record, RunRecord::kMovedAway, RunRecord::kStaged)) {
        finished.Add(DeleteOrLeft(moved, RecordedShape::Old));
    }
    // Stopped before the driver was unregistered, the entry stays with the copy.
    if (finished.HasValue() && !ClassKeyExists(Bitness::X64) && !ClassKeyExists(Bitness::X86)) {
        finished.Add(RemoveEntryAndKeptExe(EntryKeptExe(), record, inUse));
        if (finished.HasValue()) {
            finished.Add(RemoveEventSourceWithoutEntry());
        }
    }
    finished.Add(KeepFoldersOfRun(record));
    return finished;
}

}  // namespace Vexa::Zephronix
