#include "app/stopped_run.h"

#include <optional>

#include "app/operation_run.h"
#include "core/text.h"
#include "install/stopped_install.h"
#include "log/logger.h"
#include "record/record_shapes.h"
#include "record/run_record.h"
#include "removal/run_remnants.h"
#include "remove/stopped_uninstall.h"

namespace Vexa::Zephronix {

namespace {

// Deletes a record that cannot be relied on, unread, and names the folders that its list of
// folders that installs made held.
Expected<void> Discard() {
    const Expected<std::vector<std::wstring>> discarded = DiscardRecord();
    if (discarded.HasError()) {
        return discarded.Errors();
    }
    for (const std::wstring& folder : discarded.GetValue()) {
        if (IsRecordedFolder(folder)) {
            LogFormatted(LogLevel::Warning,
                         "The record that listed it is discarded, so an uninstall no longer removes this folder "
                         "that an install made: %s\n",
                         WideToUtf8(folder).c_str());
        }
    }
    return {};
}

// Finishes or undoes the run that RECORD holds, with the steps of its operation.
Expected<void> Replay(RunRecord& record, std::vector<std::wstring>& inUse) {
    const std::string operation = WideToUtf8(record.Operation());
    if (record.Operation() == L"uninstall") {
        LogFormatted(LogLevel::Warning, "Finishing a run that was stopped: %s\n", operation.c_str());
        return FinishUninstall(record, inUse);
    }
    if (record.Committed()) {
        LogFormatted(LogLevel::Warning, "Finishing a run that was stopped: %s\n", operation.c_str());
        return FinishInstall(record, inUse);
    }
    LogFormatted(LogLevel::Warning, "Undoing a run that was stopped: %s\n", operation.c_str());
    return UndoInstall(record, inUse);
}

}  // namespace

Expected<void> RecoverStoppedRun(std::vector<std::wstring>& inUse) {
    if (const Expected<void> trusted = RecordTrusted(); trusted.HasError()) {
        // Planted or changed by someone else: nothing in it is done, and it goes unread. The
        // Warning says so, and the run goes on.
        LogFailure(trusted.GetError());
        return Discard();
    }
    if (const Expected<void> removed = RemoveLeftFiles(); removed.HasError()) {
        return removed;
    }
    std::optional<RunRecord> record = RunRecord::Find();
    if (!record) {
        return {};
    }
    if (const Expected<void> replayed = Replay(*record, inUse); replayed.HasError()) {
        return replayed;  // a record that could not be dealt with whole stays for the next run
    }
    return record->End();
}

}  // namespace Vexa::Zephronix
