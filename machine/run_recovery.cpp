#include "machine/run_recovery.h"

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/bitness.h"
#include "core/error.h"
#include "core/expected.h"
#include "core/same_path.h"
#include "core/text.h"
#include "log/logger.h"
#include "machine/class_key.h"
#include "machine/product_keys.h"

namespace Vexa::Zephronix {

namespace fs = std::filesystem;

namespace {

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Logs that PATH is left, with Windows' reason (CODE) for the call that failed on it.
void LogLeft(const std::wstring& path, unsigned long code) {
    LogWithReason(LogLevel::Error, Error("Could not roll back: " + WideToUtf8(path) + " is left", code, path));
}

// Deletes a file of the run, if it is there; logs "Deleted: ". The failure says why it is still
// there.
Expected<void> DeleteIfThere(const std::wstring& path) {
    if (!Exists(path)) {
        return {};
    }
    if (!DeleteFileW(path.c_str())) {
        return LastError("Could not delete " + WideToUtf8(path), path);
    }
    LogFormatted(LogLevel::Info, "Deleted: %s\n", WideToUtf8(path).c_str());
    return {};
}

// Deletes a file of the run, if it is there; logs why when it is left.
bool DeleteOrLogLeft(const std::wstring& path) {
    const Expected<void> deleted = DeleteIfThere(path);
    if (deleted.HasError()) {
        LogLeft(path, deleted.GetError().code);
    }
    return deleted.HasValue();
}

// Removes the probe folders (".zephronix_check_{GUID}", always empty) in one folder.
bool RemoveProbesIn(const fs::path& folder) {
    std::error_code error;
    bool removed = true;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::wstring name = it->path().filename().wstring();
        if (name.rfind(L".zephronix_check_", 0) == 0 && it->is_directory(error) &&
            !RemoveDirectoryW(it->path().c_str())) {
            const DWORD code = GetLastError();  // read before the path's copy is made
            LogLeft(it->path().wstring(), code);
            removed = false;
        }
    }
    return removed;
}

// Deletes the run's new files under names of their own and the probe folders it made; true when
// none of them is left.
bool RemoveStagedAndProbes(const RunRecord& record) {
    bool removed = true;
    for (const std::wstring& staged : record.Read(RunRecord::kStaged)) {
        removed = DeleteOrLogLeft(staged) && removed;
    }
    for (const std::wstring& folder : record.Read(RunRecord::kProbes)) {
        removed = RemoveProbesIn(folder) && removed;
    }
    return removed;
}

// Removes the recorded folders that the run made, the deepest (the last made) first, each only
// when it is empty.
void RemoveMadeFolders(const std::vector<std::wstring>& made) {
    for (auto it = made.rbegin(); it != made.rend(); ++it) {
        std::error_code error;
        if (fs::is_directory(*it, error) && fs::is_empty(*it, error)) {
            fs::remove(*it, error);
        }
    }
}

bool NamedByAClassKey(const std::wstring& path) {
    return ClassKeyNames(Bitness::X64, path) || ClassKeyNames(Bitness::X86, path);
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

}  // namespace

bool UndoRun(RunRecord& record) {
    bool restored = true;
    if (record.RestoreClassKeys()) {
        LogRegistration(Bitness::X64);
        LogRegistration(Bitness::X86);
    } else {
        LogFormatted(LogLevel::Error, "Could not roll back: the class keys of the driver are left as they are\n");
        restored = false;
    }
    if (!RestoreProductKeys(record)) {
        LogFormatted(LogLevel::Error,
                     "Could not roll back: the Apps & features entry and the event source are left as they are\n");
        restored = false;
    }
    // Pairs of a final name and the name of its own that the file there was moved to, the last
    // switch first.
    const std::vector<std::wstring> switched = record.Read(RunRecord::kSwitched);
    for (size_t i = switched.size() & ~size_t{1}; i >= 2; i -= 2) {
        const std::wstring& target = switched[i - 2];
        const std::wstring& moved = switched[i - 1];
        if (!moved.empty() && !Exists(moved)) {
            continue;  // never moved: what stands at the target is the file that was there
        }
        if (!DeleteOrLogLeft(target)) {
            restored = false;
            continue;
        }
        if (!moved.empty()) {
            if (MoveFileExW(moved.c_str(), target.c_str(), 0)) {
                LogFormatted(LogLevel::Info, "Restored: %s\n", WideToUtf8(target).c_str());
            } else {
                LogLeft(moved, GetLastError());
                restored = false;
            }
        }
    }
    restored = RemoveStagedAndProbes(record) && restored;
    RemoveMadeFolders(record.Read(RunRecord::kMade));
    return restored;
}

bool FinishRun(const RunRecord& record, std::vector<std::wstring>& inUse) {
    std::vector<std::wstring> left = KeptList(kLeftFiles);
    const auto removeOrHandOn = [&inUse, &left](const std::wstring& path) {
        if (DeleteIfThere(path).HasError()) {
            // Loaded by a program: it goes at the next restart, or at the next run that finds it
            // unused.
            inUse.push_back(path);
            left.push_back(path);
        }
    };
    for (const std::wstring& previous : record.Read(RunRecord::kPrevious)) {
        if (NamedByAClassKey(previous)) {
            continue;  // the new copy took its place
        }
        removeOrHandOn(previous);
        std::error_code error;
        const fs::path folder = fs::path(previous).parent_path();
        if (fs::is_directory(folder, error) && fs::is_empty(folder, error)) {
            fs::remove(folder, error);
        }
    }
    const std::vector<std::wstring> switched = record.Read(RunRecord::kSwitched);
    for (size_t i = 1; i < switched.size(); i += 2) {
        if (!switched[i].empty()) {
            removeOrHandOn(switched[i]);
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
    for (const std::wstring& folder : record.Read(RunRecord::kMade)) {
        all.push_back(folder);
    }
    RemoveMadeFolders(all);
    for (const std::wstring& folder : all) {
        std::error_code error;
        const bool listed = std::any_of(kept.begin(), kept.end(),
                                        [&folder](const fs::path& known) { return SamePath(known.wstring(), folder); });
        if (!listed && fs::is_directory(folder, error)) {
            kept.emplace_back(folder);
        }
    }
    return SetKeptList(kLeftFiles, left) && SetInstalledFolders(kept) && finished;
}

void RemoveLeftFiles() {
    std::vector<std::wstring> still;
    for (const std::wstring& path : KeptList(kLeftFiles)) {
        if (NamedByAClassKey(path)) {
            continue;  // registered again since: no longer a leftover
        }
        if (DeleteIfThere(path).HasError()) {
            still.push_back(path);
            continue;
        }
        std::error_code error;
        const fs::path folder = fs::path(path).parent_path();
        if (fs::is_directory(folder, error) && fs::is_empty(folder, error)) {
            fs::remove(folder, error);
        }
    }
    SetKeptList(kLeftFiles, still);
}

bool RecoverStoppedRun(std::vector<std::wstring>& inUse) {
    RemoveLeftFiles();
    std::optional<RunRecord> record = RunRecord::Find();
    if (!record) {
        return true;
    }
    const std::string operation = WideToUtf8(record->Operation());
    bool recovered = false;
    if (record->Committed() || record->Operation() == L"uninstall") {
        LogFormatted(LogLevel::Warning, "Finishing a run that was stopped: %s\n", operation.c_str());
        recovered = FinishRun(*record, inUse);
    } else {
        LogFormatted(LogLevel::Warning, "Undoing a run that was stopped: %s\n", operation.c_str());
        recovered = UndoRun(*record);
    }
    // A record that could not be dealt with whole stays for the next run.
    return recovered && record->End();
}

}  // namespace Vexa::Zephronix
