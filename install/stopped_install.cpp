#include "install/stopped_install.h"

#include <windows.h>

#include <filesystem>
#include <optional>
#include <system_error>

#include "core/bitness.h"
#include "core/file_deletion.h"
#include "core/same_path.h"
#include "core/text.h"
#include "gate/path_gate.h"
#include "log/logger.h"
#include "record/product_keys.h"
#include "record/record_shapes.h"
#include "registration/class_key.h"
#include "removal/gate_verdict.h"
#include "removal/gated_removal.h"
#include "removal/restart_deletions.h"
#include "removal/run_remnants.h"

namespace Vexa::Zephronix {

namespace fs = std::filesystem;

namespace {

// Removes the probe folders (".zephronix_check_{GUID}", always empty) in one folder, when the
// folder passes the path gate.
Expected<void> RemoveProbesIn(const std::wstring& folder) {
    if (!IsRecordedFolder(folder)) {
        LogFormatted(LogLevel::Warning, "Not a folder of this utility, so nothing in it is removed: %s\n",
                     WideToUtf8(folder.c_str()).c_str());
        return {};
    }
    const GatedPath gate(folder, GatedPath::Kind::Folder);
    if (Judge(gate, "looked into") != GateVerdict::Act) {
        return {};
    }
    Expected<void> removed;
    std::error_code error;
    for (fs::directory_iterator it(fs::path(folder), error), end; !error && it != end; it.increment(error)) {
        const std::wstring probe = it->path().wstring();
        if (!HasRecordedShape(it->path().filename().wstring(), RecordedShape::Probe) || !it->is_directory(error) ||
            SomebodyElses(probe, "removed") || RemoveDirectoryW(probe.c_str())) {
            continue;
        }
        const LastError failed;
        if (failed.Code() == ERROR_DIR_NOT_EMPTY) {
            // The run never puts anything into a probe folder.
            LogSomebodyElses(probe, "removed");
            continue;
        }
        removed.Add(LeftByRun(probe, failed.Code()));
    }
    return removed;
}

// Deletes the run's new files under names of their own and the probe folders it made.
Expected<void> RemoveStagedAndProbes(const RunRecord& record) {
    Expected<void> removed;
    for (const std::wstring& staged : record.Read(RunRecord::kStaged)) {
        removed.Add(DeleteOrLeft(staged, RecordedShape::Staged));
    }
    for (const std::wstring& folder : record.Read(RunRecord::kProbes)) {
        removed.Add(RemoveProbesIn(folder));
    }
    return removed;
}

// Removes the recorded folders that the run made, the deepest (the last made) first, each only
// when it is empty. A folder that is there and cannot be removed for another reason than what it
// holds (its volume cannot be written, say) is left.
Expected<void> RemoveMadeFolders(const std::vector<std::wstring>& made) {
    Expected<void> removed;
    for (auto it = made.rbegin(); it != made.rend(); ++it) {
        const Expected<Removal> gone = RemoveRecordedFolder(*it);
        // One that holds something that is not the run's stays, as a folder the uninstall finds
        // shared does; what the run left in it is named already.
        if (gone.HasError() && gone.GetError().code != ERROR_DIR_NOT_EMPTY) {
            removed.Add(LeftByRun(*it, gone.GetError().code));
        }
    }
    return removed;
}

// Schedules again the deletions at the next restart that the run cancelled, as they were: the
// files of the driver that are still there and that no class key names now, then the folders.
// Each must be of a recorded shape and pass the path gate. The files go into IN_USE too.
Expected<void> ScheduleCancelledAgain(const RunRecord& record, std::vector<std::wstring>& inUse) {
    std::vector<std::wstring> files;
    std::vector<std::wstring> folders;
    for (const std::wstring& path : record.Read(RunRecord::kCancelled)) {
        std::error_code error;
        const bool folder = fs::is_directory(path, error);
        if (folder ? !IsRecordedFolder(path) : !IsRecordedPath(path, RecordedShape::File)) {
            LogFormatted(LogLevel::Warning, "Not a file of this utility, so it is not deleted: %s\n",
                         WideToUtf8(path.c_str()).c_str());
            continue;
        }
        const GatedPath gate(path, folder ? GatedPath::Kind::Folder : GatedPath::Kind::File);
        if (Judge(gate, "deleted") == GateVerdict::Act) {
            (folder ? folders : files).push_back(path);
        }
    }
    const Expected<RestartRemoval> scheduled = ScheduleRemovalAtRestart(files, folders);
    for (const std::wstring& file : files) {
        if (!NamedByAClassKey(file)) {
            inUse.push_back(file);
        }
    }
    return scheduled.HasError() ? Expected<void>(scheduled.Errors()) : Expected<void>();
}

void LogRegistration(Bitness bitness) {
    const std::optional<std::wstring> registered = RegisteredPath(bitness);
    if (registered) {
        LogFormatted(LogLevel::Info, "Restored the registration: %s\n", WideToUtf8(*registered).c_str());
    } else {
        LogFormatted(LogLevel::Info, "Restored: ZEPHRONIX %s DLL not installed.\n",
                     bitness == Bitness::X64 ? "64bit" : "32bit");
    }
}

// Puts back the files that the switch replaced, the last switch first: each final name gets back
// the file that was kept under a name of its own (its roll-back copy), and a final name at which
// nothing stood loses the new file.
Expected<void> SwitchBack(const RunRecord& record) {
    Expected<void> restored;
    const std::vector<RunRecord::Switch> switches = record.Switches();
    for (auto it = switches.rbegin(); it != switches.rend(); ++it) {
        const std::wstring& target = it->target;
        const std::wstring& rollBack = it->rollBack;
        if (!rollBack.empty() &&
            (!IsRecordedPath(rollBack, RecordedShape::Old) ||
             !SamePath(fs::path(rollBack).parent_path().wstring(), fs::path(target).parent_path().wstring()))) {
            LogFormatted(LogLevel::Warning, "Not a file of this utility, so it is not moved: %s\n",
                         WideToUtf8(rollBack.c_str()).c_str());
            continue;
        }
        if (rollBack.empty()) {
            // Nothing stood there: the new file goes.
            restored.Add(DeleteOrLeft(target, RecordedShape::File));
            continue;
        }
        // Both names lie in one folder, held from here until the file is back in its place.
        // Nothing there: never made, what stands at the target is the file that was there.
        const GatedPath gate(rollBack, GatedPath::Kind::File);
        if (Judge(gate, "moved") != GateVerdict::Act) {
            continue;
        }
        if (SamePath(rollBack, target)) {
            // Kept under its own name too, but not yet replaced: the second name goes.
            restored.Add(DeleteOrLeft(rollBack, RecordedShape::Old));
        } else if (const Expected<void> moved = ReplaceFile(rollBack, target); moved.HasValue()) {
            LogFormatted(LogLevel::Info, "Restored: %s\n", WideToUtf8(target).c_str());
        } else {
            restored.Add(LeftByRun(rollBack, moved.GetError().code));
        }
    }
    return restored;
}

}  // namespace

Expected<void> UndoInstall(RunRecord& record, std::vector<std::wstring>& inUse) {
    Expected<void> restored;
    if (const Expected<void> keys = record.RestoreClassKeys(); keys.HasError()) {
        for (const Error& error : keys.Errors()) {
            restored.Add(error.Restated("Could not roll back: the class keys of the driver are left as they are"));
        }
    } else {
        LogRegistration(Bitness::X64);
        LogRegistration(Bitness::X86);
    }
    restored.Add(RestoreProductKeys(record));
    restored.Add(SwitchBack(record));
    restored.Add(RemoveStagedAndProbes(record));
    restored.Add(RemoveMadeFolders(record.Read(RunRecord::kMade)));
    restored.Add(ScheduleCancelledAgain(record, inUse));
    return restored;
}

Expected<void> FinishInstall(const RunRecord& record, std::vector<std::wstring>& inUse) {
    Expected<void> finished = RemoveDoneFiles(record.Read(RunRecord::kPrevious), RecordedShape::File, inUse);
    std::vector<std::wstring> rollBackCopies;
    for (const RunRecord::Switch& done : record.Switches()) {
        if (!done.rollBack.empty()) {
            rollBackCopies.push_back(done.rollBack);
        }
    }
    finished.Add(RemoveDoneFiles(rollBackCopies, RecordedShape::Old, inUse));
    finished.Add(RemoveStagedAndProbes(record));
    // The folders that this run made are kept for the uninstall, with those of earlier installs
    // that are still there; any of those that the removal of the previous copy emptied goes.
    finished.Add(KeepFoldersOfRun(record));
    return finished;
}

}  // namespace Vexa::Zephronix
