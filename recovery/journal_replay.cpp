#include "recovery/journal_replay.h"

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>

#include "core/bitness.h"
#include "core/error.h"
#include "core/expected.h"
#include "core/file_deletion.h"
#include "core/same_path.h"
#include "core/text.h"
#include "gate/path_gate.h"
#include "journal/journal_shapes.h"
#include "journal/product_keys.h"
#include "listed/uninstall_entry.h"
#include "log/logger.h"
#include "registration/class_key.h"
#include "removal/gate_verdict.h"
#include "removal/gated_removal.h"
#include "removal/restart_deletions.h"

namespace Vexa::Zephronix {

namespace fs = std::filesystem;

namespace {

// Logs that PATH is left, with Windows' reason (CODE) for the call that failed on it.
void LogLeft(const std::wstring& path, unsigned long code) {
    LogWithReason(LogLevel::Error, Error("Could not roll back: " + WideToUtf8(path) + " is left", code, path));
}

// Deletes a file of the run of SHAPE, if it is there. Nothing when it is left: an Error line says
// why. One that is refused (not of the shape, or it fails the path gate) has a Warning of its own,
// and is no failure of the run: it is not the run's to put back.
std::optional<Removal> DeleteOrLogLeft(const std::wstring& path, RecordedShape shape) {
    const Expected<Removal> deleted = DeleteRecordedFile(path, shape);
    if (deleted.HasError()) {
        LogLeft(path, deleted.GetError().code);
        return std::nullopt;
    }
    return deleted.GetValue();
}

// Removes the probe folders (".zephronix_check_{GUID}", always empty) in one folder, when the
// folder passes the path gate.
bool RemoveProbesIn(const std::wstring& folder) {
    if (!IsRecordedFolder(folder)) {
        LogFormatted(LogLevel::Warning, "Not a folder of this utility, so nothing in it is removed: %s\n",
                     WideToUtf8(folder.c_str()).c_str());
        return true;
    }
    const GatedPath gate(folder, GatedPath::Kind::Folder);
    if (Judge(gate, "looked into") != GateVerdict::Act) {
        return true;
    }
    std::error_code error;
    bool removed = true;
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
        LogLeft(probe, failed.Code());
        removed = false;
    }
    return removed;
}

// Deletes the run's new files under names of their own and the probe folders it made; true when
// none of them is left.
bool RemoveStagedAndProbes(const Journal& record) {
    bool removed = true;
    for (const std::wstring& staged : record.Read(Journal::kStaged)) {
        // The running utility that an uninstall moved out of its folder has a name of the moved
        // kind.
        const bool moved = IsRecordedPath(staged, RecordedShape::Moved);
        removed = DeleteOrLogLeft(staged, moved ? RecordedShape::Moved : RecordedShape::Staged).has_value() && removed;
    }
    for (const std::wstring& folder : record.Read(Journal::kProbes)) {
        removed = RemoveProbesIn(folder) && removed;
    }
    return removed;
}

bool NamedByAClassKey(const std::wstring& path) {
    return ClassKeyNames(Bitness::X64, path) || ClassKeyNames(Bitness::X86, path);
}

// Removes the recorded folders that the run made, the deepest (the last made) first, each only
// when it is empty.
void RemoveMadeFolders(const std::vector<std::wstring>& made) {
    for (auto it = made.rbegin(); it != made.rend(); ++it) {
        RemoveRecordedFolderIfEmpty(*it);
    }
}

// The same for a roll back: a folder that is there and cannot be removed for another reason than
// what it holds (its volume cannot be written, say) is named in an Error line. True when none is.
bool RemoveMadeFoldersOrLogLeft(const std::vector<std::wstring>& made) {
    bool removed = true;
    for (auto it = made.rbegin(); it != made.rend(); ++it) {
        const Expected<Removal> gone = RemoveRecordedFolder(*it);
        // One that holds something that is not the run's stays, as a folder the uninstall finds
        // shared does; what the run left in it is named already.
        if (gone.HasError() && gone.GetError().code != ERROR_DIR_NOT_EMPTY) {
            LogLeft(*it, gone.GetError().code);
            removed = false;
        }
    }
    return removed;
}

// Schedules again the deletions at the next restart that the run cancelled, as they were: the
// files of the driver that are still there and that no class key names now, then the folders.
// Each must be of a recorded shape and pass the path gate. The files go into IN_USE too.
void ScheduleCancelledAgain(const Journal& record, std::vector<std::wstring>& inUse) {
    std::vector<std::wstring> files;
    std::vector<std::wstring> folders;
    for (const std::wstring& path : record.Read(Journal::kCancelled)) {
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
    for (const Error& error : scheduled.Errors()) {
        LogWithReason(LogLevel::Error, error);
    }
    for (const std::wstring& file : files) {
        if (!NamedByAClassKey(file)) {
            inUse.push_back(file);
        }
    }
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

// Deletes a file that the run is done with (SHAPE), and its folder when that is left empty. One
// that cannot be deleted now (a program has it loaded) is handed on in IN_USE and LEFT; one that
// fails the path gate stays where it is.
void RemoveOrHandOn(const std::wstring& path, RecordedShape shape, std::vector<std::wstring>& inUse,
                    std::vector<std::wstring>& left) {
    const Expected<Removal> removed = DeleteRecordedFile(path, shape);
    if (removed.HasError()) {
        // Loaded by a program: it goes at the next restart, or at the next run that finds it
        // unused.
        inUse.push_back(path);
        left.push_back(path);
        return;
    }
    if (removed.GetValue() == Removal::Gone && shape == RecordedShape::File) {
        RemoveRecordedFolderIfEmpty(fs::path(path).parent_path().wstring());
    }
}

}  // namespace

bool UndoRun(Journal& record, std::vector<std::wstring>& inUse) {
    bool restored = true;
    if (const Expected<void> keys = record.RestoreClassKeys(); keys.HasError()) {
        for (const Error& error : keys.Errors()) {
            LogWithReason(LogLevel::Error,
                          error.Restated("Could not roll back: the class keys of the driver are left as they are"));
        }
        restored = false;
    } else {
        LogRegistration(Bitness::X64);
        LogRegistration(Bitness::X86);
    }
    if (const Expected<void> keys = RestoreProductKeys(record); keys.HasError()) {
        for (const Error& error : keys.Errors()) {
            LogWithReason(LogLevel::Error, error);
        }
        restored = false;
    }
    // Pairs of a final name and the name of its own under which the file there was kept (empty:
    // none was there), the last switch first.
    const std::vector<std::wstring> switched = record.Read(Journal::kSwitched);
    for (size_t i = switched.size() & ~size_t{1}; i >= 2; i -= 2) {
        const std::wstring& target = switched[i - 2];
        const std::wstring& kept = switched[i - 1];
        if (!kept.empty() &&
            (!IsRecordedPath(kept, RecordedShape::Moved) ||
             !SamePath(fs::path(kept).parent_path().wstring(), fs::path(target).parent_path().wstring()))) {
            LogFormatted(LogLevel::Warning, "Not a file of this utility, so it is not moved: %s\n",
                         WideToUtf8(kept.c_str()).c_str());
            continue;
        }
        if (kept.empty()) {
            // Nothing stood there: the new file goes.
            restored = DeleteOrLogLeft(target, RecordedShape::File).has_value() && restored;
            continue;
        }
        // Both names lie in one folder, held from here until the file is back in its place.
        // Nothing there: never kept, what stands at the target is the file that was there.
        const GatedPath gate(kept, GatedPath::Kind::File);
        if (Judge(gate, "moved") != GateVerdict::Act) {
            continue;
        }
        if (SamePath(kept, target)) {
            // Kept under its own name too, but not yet replaced: the second name goes.
            restored = DeleteOrLogLeft(kept, RecordedShape::Moved).has_value() && restored;
        } else if (const Expected<void> moved = ReplaceFile(kept, target); moved.HasValue()) {
            LogFormatted(LogLevel::Info, "Restored: %s\n", WideToUtf8(target).c_str());
        } else {
            LogLeft(kept, moved.GetError().code);
            restored = false;
        }
    }
    restored = RemoveStagedAndProbes(record) && restored;
    restored = RemoveMadeFoldersOrLogLeft(record.Read(Journal::kMade)) && restored;
    ScheduleCancelledAgain(record, inUse);
    return restored;
}

bool FinishRun(const Journal& record, std::vector<std::wstring>& inUse) {
    std::vector<std::wstring> left = KeptList(kLeftFiles);
    for (const std::wstring& previous : record.Read(Journal::kPrevious)) {
        if (NamedByAClassKey(previous)) {
            continue;  // the new copy took its place
        }
        RemoveOrHandOn(previous, RecordedShape::File, inUse, left);
    }
    const std::vector<std::wstring> switched = record.Read(Journal::kSwitched);
    for (size_t i = 1; i < switched.size(); i += 2) {
        if (!switched[i].empty()) {
            RemoveOrHandOn(switched[i], RecordedShape::Moved, inUse, left);
        }
    }
    const bool finished = RemoveStagedAndProbes(record);
    // The folders that this run made are kept for the uninstall, with those of earlier installs
    // that are still there; any of those that the removal of the previous copy emptied goes.
    std::vector<fs::path> kept;
    std::vector<std::wstring> all;
    for (const fs::path& folder : InstalledFolders()) {
        all.push_back(folder.wstring());
    }
    for (const std::wstring& folder : record.Read(Journal::kMade)) {
        all.push_back(folder);
    }
    // A folder whose removal at the restart the run cancelled holds the new copy now: the
    // uninstall removes it.
    for (const std::wstring& cancelled : record.Read(Journal::kCancelled)) {
        std::error_code error;
        if (fs::is_directory(cancelled, error)) {
            all.push_back(cancelled);
        }
    }
    RemoveMadeFolders(all);
    for (const std::wstring& folder : all) {
        std::error_code error;
        const bool listed = std::any_of(kept.begin(), kept.end(),
                                        [&folder](const fs::path& known) { return SamePath(known.wstring(), folder); });
        if (!listed && IsRecordedFolder(folder) && fs::is_directory(folder, error)) {
            kept.emplace_back(folder);
        }
    }
    // Each folder after those above it: the uninstall removes them from the last.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const fs::path& a, const fs::path& b) { return a.native().size() < b.native().size(); });
    bool written = true;
    for (const Expected<void>& saved : {SetKeptList(kLeftFiles, left), SetInstalledFolders(kept)}) {
        if (saved.HasError()) {
            LogWithReason(LogLevel::Error, saved.GetError());
            written = false;
        }
    }
    return written && finished;
}

bool FinishUninstall(std::vector<std::wstring>& inUse) {
    if (ClassKeyExists(Bitness::X64) || ClassKeyExists(Bitness::X86)) {
        return true;  // stopped before the driver was unregistered: the entry stays with the copy
    }
    // Stopped before it recorded the copy that the entry names, the run has not deleted it: it
    // goes first, so that the entry is never left naming a missing file.
    if (const std::optional<std::wstring> kept = EntryKeptCopy()) {
        std::vector<std::wstring> left = KeptList(kLeftFiles);
        RemoveOrHandOn(*kept, RecordedShape::File, inUse, left);
        if (const Expected<void> saved = SetKeptList(kLeftFiles, left); saved.HasError()) {
            LogWithReason(LogLevel::Error, saved.GetError());
            return false;
        }
    }
    if (const Expected<void> removed = RemoveProductKeys(); removed.HasError()) {
        LogWithReason(LogLevel::Error, removed.GetError());
        return false;
    }
    return true;
}

bool RemoveLeftFiles() {
    std::vector<std::wstring> still;
    for (const std::wstring& path : KeptList(kLeftFiles)) {
        if (NamedByAClassKey(path)) {
            continue;  // registered again since: no longer a leftover
        }
        const bool moved = IsRecordedPath(path, RecordedShape::Moved);
        const Expected<Removal> removed = DeleteRecordedFile(path, moved ? RecordedShape::Moved : RecordedShape::File);
        if (removed.HasError()) {
            still.push_back(path);
        } else if (removed.GetValue() == Removal::Gone && !moved) {
            RemoveRecordedFolderIfEmpty(fs::path(path).parent_path().wstring());
        }
    }
    if (const Expected<void> saved = SetKeptList(kLeftFiles, still); saved.HasError()) {
        LogWithReason(LogLevel::Error, saved.GetError());
        return false;
    }
    return true;
}

bool RecoverStoppedRun(std::vector<std::wstring>& inUse) {
    if (const Expected<void> trusted = RecordTrusted(); trusted.HasError()) {
        // Planted or changed by someone else: nothing in it is done, and it goes unread.
        LogWithReason(LogLevel::Warning, trusted.GetError());
        const Expected<std::vector<std::wstring>> discarded = DiscardRecord();
        if (discarded.HasError()) {
            LogWithReason(LogLevel::Error, discarded.GetError());
            return false;
        }
        for (const std::wstring& folder : discarded.GetValue()) {
            if (IsRecordedFolder(folder)) {
                LogFormatted(LogLevel::Warning,
                             "The record that listed it is discarded, so an uninstall no longer removes this folder "
                             "that an install made: %s\n",
                             WideToUtf8(folder).c_str());
            }
        }
        return true;
    }
    if (!RemoveLeftFiles()) {
        return false;
    }
    std::optional<Journal> record = Journal::Find();
    if (!record) {
        return true;
    }
    const std::string operation = WideToUtf8(record->Operation());
    bool recovered = false;
    if (record->Operation() == L"uninstall") {
        LogFormatted(LogLevel::Warning, "Finishing a run that was stopped: %s\n", operation.c_str());
        recovered = FinishRun(*record, inUse) && FinishUninstall(inUse);
    } else if (record->Committed()) {
        LogFormatted(LogLevel::Warning, "Finishing a run that was stopped: %s\n", operation.c_str());
        recovered = FinishRun(*record, inUse);
    } else {
        LogFormatted(LogLevel::Warning, "Undoing a run that was stopped: %s\n", operation.c_str());
        recovered = UndoRun(*record, inUse);
    }
    if (!recovered) {
        return false;  // a record that could not be dealt with whole stays for the next run
    }
    if (const Expected<void> ended = record->End(); ended.HasError()) {
        LogWithReason(LogLevel::Error, ended.GetError());
        return false;
    }
    return true;
}

}  // namespace Vexa::Zephronix
