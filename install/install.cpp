#include "install/install.h"

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "core/equal_ignoring_case.h"
#include "core/file_writer.h"
#include "core/full_path.h"
#include "core/held_file.h"
#include "core/path_exists.h"
#include "core/random_name.h"
#include "core/scope_guard.h"
#include "core/test_seam.h"
#include "core/text.h"
#include "log/logger.h"
#include "machine/class_key.h"
#include "machine/path_of_ours.h"
#include "machine/registration_runner.h"
#include "machine/restart_deletions.h"
#include "machine/run_recovery.h"

namespace Vexa::Zephronix {

namespace fs = std::filesystem;

namespace {

// One DLL of the install, from the copy that was registered before to the new one in place.
struct DllRecord {
    const InstallTarget* target = nullptr;
    std::optional<std::wstring> previous;  // the registered copy of this build found before the run
    bool inPlace = false;                  // the target already holds the carried bytes: nothing is written
    fs::path staged;                       // the new bytes under a name of their own, until the switch
    HeldFile held;                         // the file at the target, held from its comparison until
                                           // the registrations have ended
};

std::string Shown(const fs::path& path) { return WideToUtf8(path.wstring()); }

void LogNotCarried(const fs::path& path) {
    LogFormatted(LogLevel::Error, "Not the DLL that this utility carries: %s\n", Shown(path).c_str());
}

// A name of its own beside the target: the target's name, a GUID and KIND (".new", ".old").
fs::path OwnName(const fs::path& target, const wchar_t* kind) {
    const std::wstring name = RandomName();
    return name.empty() ? fs::path() : fs::path(target.wstring() + L"." + name + kind);
}

// The copy of each build that is registered now: it stays, files and registration, until the new
// one has been registered and read back.
void FindPrevious(std::vector<DllRecord>& dlls, RunRecord& record) {
    for (DllRecord& dll : dlls) {
        const Bitness bitness = dll.target->payload->bitness;
        const std::optional<std::wstring> value = RegisteredPath(bitness);
        if (!value) {
            LogFormatted(LogLevel::Info, "Found: ZEPHRONIX %s DLL not installed.\n",
                         bitness == Bitness::X64 ? "64bit" : "32bit");
            continue;
        }
        const std::optional<std::wstring> path = PathOfOurs(*value, dll.target->payload->name);
        if (!path) {
            LogFormatted(LogLevel::Warning, "Not a path of ours: %s\n", WideToUtf8(*value).c_str());
        } else if (PathExists(*path)) {
            dll.previous = path;
            record.Add(RunRecord::kPrevious, *path);
            LogFormatted(LogLevel::Info, "Previous copy: %s\n", WideToUtf8(*path).c_str());
        }
    }
}

// Writes the new bytes under a name of their own, flushed, and compares them with the carried
// DLL. A target that already holds the carried bytes is left as it is.
bool Stage(DllRecord& dll, RunRecord& record) {
    const InstallTarget& target = *dll.target;
    if (HoldAndCompare(target.path.wstring(), target.bytes).match == FileMatch::Equal) {
        dll.inPlace = true;
        return true;
    }
    dll.staged = OwnName(target.path, L".new");
    if (dll.staged.empty() || !record.Add(RunRecord::kStaged, dll.staged.wstring())) {
        LogFormatted(LogLevel::Error, "Could not write: %s unable to extract the mini-driver\n",
                     Shown(target.path).c_str());
        return false;
    }
    // Named after the file it becomes, as an administrator knows it.
    const std::string couldNotWrite = "Could not write: " + Shown(target.path) + " unable to extract the mini-driver";
    auto file = CreateNewFile(dll.staged);
    if (file.HasError()) {
        LogWithReason(LogLevel::Error, file.GetError().Restated(couldNotWrite));
        return false;
    }
    if (const Expected<void> written = WriteAndClose(std::move(file.GetValue()), target.bytes, dll.staged);
        written.HasError()) {
        LogWithReason(LogLevel::Error, written.GetError().Restated(couldNotWrite));
        return false;
    }
    if (HoldAndCompare(dll.staged.wstring(), target.bytes).match != FileMatch::Equal) {
        LogNotCarried(dll.staged);
        return false;
    }
    return true;
}

// Gives the new copy its final name: whatever stands there is moved aside under a name of its
// own first (recorded before it moves), so that a roll back can put it back.
bool Switch(DllRecord& dll, RunRecord& record) {
    const fs::path& target = dll.target->path;
    if (!dll.inPlace) {
        const fs::path moved = PathExists(target.wstring()) ? OwnName(target, L".old") : fs::path();
        if (!record.Add(RunRecord::kSwitched, target.wstring()) || !record.Add(RunRecord::kSwitched, moved.wstring())) {
            LogFormatted(LogLevel::Error, "Could not replace: %s\n", Shown(target).c_str());
            return false;
        }
        if ((!moved.empty() && !MoveFileExW(target.c_str(), moved.c_str(), 0)) ||
            !MoveFileExW(dll.staged.c_str(), target.c_str(), 0)) {
            LogWithReason(LogLevel::Error, LastError("Could not replace: " + Shown(target), target));
            return false;
        }
        LogFormatted(LogLevel::Info, "Written: %s bytes: %zu\n", Shown(target).c_str(), dll.target->bytes.size());
    }
    // Held from here until the registrations have ended: what was compared is what regsvr32 loads.
    dll.held = HoldAndCompare(target.wstring(), dll.target->bytes);
    if (dll.held.match != FileMatch::Equal) {
        LogNotCarried(target);
        return false;
    }
    return true;
}

// Registers the file and reads the registration back as COM would load it.
bool Register(const DllRecord& dll) {
    const fs::path& target = dll.target->path;
    const Bitness bitness = dll.target->payload->bitness;
    if (const Expected<void> ran = RunRegsvr32(target.wstring(), RegisterArgs, bitness, Regsvr32TimeoutMilliseconds());
        ran.HasError()) {
        LogWithReason(LogLevel::Error, ran.GetError().Restated("Unable to register: " + Shown(target) +
                                                               " with args: " + WideToUtf8(RegisterArgs.c_str())));
        return false;
    }
    if (!ClassKeyNames(bitness, target.wstring())) {
        // regsvr32 can end with 0 without having registered the file whole (killed, say).
        LogFormatted(LogLevel::Error, "Unable to register: %s\n", Shown(target).c_str());
        return false;
    }
    LogFormatted(LogLevel::Info, "Registered: %s\n", Shown(target).c_str());
    return true;
}

// The steps up to a new registration that stands; false at the first that fails.
bool WriteSwitchRegister(const InstallPlan& plan, CreatedFolders& created, RunRecord& record,
                         std::vector<DllRecord>& dlls) {
    if (const auto folder = PrepareInstallFolder(plan.folder, created); folder.HasError()) {
        for (const Error& error : folder.Errors()) {
            LogWithReason(LogLevel::Error, error);
        }
        return false;
    }
    for (DllRecord& dll : dlls) {
        if (!Stage(dll, record)) {
            return false;
        }
    }
    // What an earlier uninstall left to go at the next restart must not take the new files.
    std::vector<fs::path> paths;
    for (const DllRecord& dll : dlls) {
        paths.push_back(dll.target->path);
    }
    if (const Expected<void> cancelled = CancelDeletionsAtRestart(paths); cancelled.HasError()) {
        LogWithReason(LogLevel::Error, cancelled.GetError());
        return false;
    }
    for (DllRecord& dll : dlls) {
        if (!Switch(dll, record)) {
            return false;
        }
    }
    ReachStep("switched");
    for (const DllRecord& dll : dlls) {
        if (!Register(dll)) {
            return false;
        }
        ReachStep("registered-one");
    }
    return true;
}

}  // namespace

Expected<bool> Install(const InstallPlan& plan, CreatedFolders& created, RunRecord& record,
                       std::vector<std::wstring>& inUse) {
    LogFormatted(LogLevel::Info, "Starting install\n");
    ScopeGuard comGuard;
    InitializeComStep(comGuard);

    std::vector<DllRecord> dlls;
    for (const InstallTarget& target : plan.targets) {
        dlls.push_back(DllRecord{&target, std::nullopt, false, {}, {}});
    }
    bool complete = record.SaveClassKeys();
    if (complete) {
        FindPrevious(dlls, record);
        ReachStep("found");
        complete = WriteSwitchRegister(plan, created, record, dlls);
    }
    for (DllRecord& dll : dlls) {
        dll.held = HeldFile{};  // let go before anything is moved or deleted
    }
    // The folders from the drive root down were held through the writes and the registrations;
    // the previous copy's folder and those that a roll back takes away can go now.
    created.Chain().Release();
    // The record goes once the run has been carried to its end or undone whole; what is left
    // stays recorded for the next run.
    if (complete) {
        complete = record.Commit();
        ReachStep("committed");
        if (FinishRun(record, inUse)) {
            record.End();
        }
    } else {
        LogFormatted(LogLevel::Warning, "Rolling back the install\n");
        if (UndoRun(record)) {
            record.End();
        }
    }
    {
        ScopeGuard release;  // COM is released here, before the last line
        release.swap(comGuard);
    }
    LogFormatted(LogLevel::Info, "Exiting install\n");
    return complete;
}

}  // namespace Vexa::Zephronix
