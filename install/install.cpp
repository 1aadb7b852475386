#include "install/install.h"

#include <windows.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/equal_ignoring_case.h"
#include "core/failure_report.h"
#include "core/file_deletion.h"
#include "core/full_path.h"
#include "core/held_file.h"
#include "core/path_exists.h"
#include "core/random_name.h"
#include "core/same_path.h"
#include "core/scope_guard.h"
#include "core/test_seam.h"
#include "core/text.h"
#include "core/version.h"
#include "gate/path_gate.h"
#include "install/file_writer.h"
#include "install/stopped_install.h"
#include "listed/event_source.h"
#include "listed/path_of_ours.h"
#include "listed/uninstall_entry.h"
#include "log/logger.h"
#include "record/product_keys.h"
#include "registration/class_key.h"
#include "registration/registration_runner.h"
#include "removal/gate_verdict.h"
#include "removal/restart_deletions.h"
#include "shared_with_driver/unique_resource.h"

namespace Vexa::Zephronix {

namespace fs = std::filesystem;

namespace {

// One file of the install (a DLL, or the kept exe), from the copy that was there
// before to the new one in place.
struct TargetFile {
    const InstallTarget* target = nullptr;
    std::optional<std::wstring> previous;  // the registered copy of this build found before the run
    bool inPlace = false;                  // the target already holds the carried bytes: nothing is written
    fs::path staged;                       // the new bytes under a name of their own, until the switch
    HeldFile held;                         // the file at the target, held from its comparison until
                                           // the registrations have ended
};

// Windows learns of the install: the Apps & features entry, whose uninstall runs the kept exe, and
// the event source whose texts the kept exe carries. Both were saved in the record first.
Expected<void> WriteProductKeys(const InstallPlan& plan) {
    std::uintmax_t bytes = 0;
    for (const InstallTarget* target : AllTargets(plan)) {
        bytes += target->bytes.size();
    }
    const auto publisher = ReadVersionString(L"CompanyName");
    const auto release = ReadRelease();
    const auto version = ReadVersion();
    const Resources::Version numbers = version.HasValue() ? version.GetValue() : Resources::Version{};
    const UninstallEntry entry{L"ZEPHRONIX Force Feedback Driver",
                               release.HasValue() ? release.GetValue() : L"",
                               publisher.HasValue() ? publisher.GetValue() : std::wstring(),
                               plan.folder.folder,
                               static_cast<unsigned long>((bytes + 1023) / 1024),
                               numbers.major,
                               numbers.minor};
    if (auto failed = PassOn(WriteUninstallEntry(entry))) return *failed;
    LogFormatted(LogLevel::Info, "Listed in Apps & features: HKEY_LOCAL_MACHINE\\%s\n",
                 WideToUtf8(kUninstallEntryKey).c_str());
    ZM_STEP("entry-written");
    if (auto failed = PassOn(RegisterEventSourceKey(plan.keptExe.path))) return *failed;
    LogFormatted(LogLevel::Info, "Registered the event source: HKEY_LOCAL_MACHINE\\%s\n",
                 WideToUtf8(kEventSourceKey).c_str());
    return {};
}

std::string Shown(const fs::path& path) { return WideToUtf8(path.wstring()); }

Error NotCarried(const fs::path& path) {
    return Error("Not the DLL that this utility carries: " + Shown(path), 0, path);
}

// A name of its own beside the target: the target's name, a GUID and KIND (".new", ".old").
fs::path OwnName(const fs::path& target, const wchar_t* kind) {
    const std::wstring name = RandomName();
    return name.empty() ? fs::path() : fs::path(target.wstring() + L"." + name + kind);
}

// Records PATH as part of the copy installed before, which goes once the new one stands, when it
// passes the path gate. One that fails is never deleted (a Warning says why): the new copy takes
// its place, and the file stays where it is, as it may not be ours. Whether it was recorded.
Expected<bool> RecordPrevious(const std::wstring& path, RunRecord& record) {
    const GatedPath gate(path, GatedPath::Kind::File);
    if (Judge(gate, "deleted") != GateVerdict::Act) {
        return false;
    }
    if (auto failed = PassOn(record.Add(RunRecord::kPrevious, path))) return *failed;
    LogFormatted(LogLevel::Info, "Previous copy: %s\n", WideToUtf8(path).c_str());
    return true;
}

// The copy of each build that is registered now: it stays, files and registration, until the new
// one has been registered and read back.
Expected<void> FindPrevious(std::vector<TargetFile>& dlls, RunRecord& record) {
    for (TargetFile& dll : dlls) {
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
            continue;
        }
        const Expected<bool> recorded = RecordPrevious(*path, record);
        if (auto failed = PassOn(recorded)) return *failed;
        if (recorded.GetValue()) {
            dll.previous = path;
        }
    }
    return {};
}

// The kept exe that the Apps & features entry runs now, when it is another file
// than the new one: it goes once the new copy stands, as the previous DLLs do.
Expected<void> FindPreviousKeptExe(const TargetFile& keptExe, RunRecord& record) {
    const std::optional<std::wstring> previous = EntryKeptExe();
    if (!previous || SamePath(*previous, keptExe.target->path.wstring())) {
        return {};
    }
    const Expected<bool> recorded = RecordPrevious(*previous, record);
    return recorded.HasError() ? Expected<void>(recorded.Errors()) : Expected<void>();
}

// Writes the new bytes under a name of their own, flushed, and compares them with the carried
// DLL. A target that already holds the carried bytes, and that only administrators own and may
// change, is left as it is.
Expected<void> Stage(TargetFile& dll, RunRecord& record) {
    const InstallTarget& target = *dll.target;
    if (CanStayAsItIs(target.path, target.bytes)) {
        dll.inPlace = true;
        return {};
    }
    // Named after the file it becomes, as an administrator knows it.
    const std::string couldNotWrite =
        "Could not write: " + Shown(target.path) + (target.payload ? " unable to extract the mini-driver" : "");
    dll.staged = OwnName(target.path, L".new");
    if (dll.staged.empty()) {
        return Error(couldNotWrite, 0, target.path);
    }
    if (const Expected<void> added = record.Add(RunRecord::kStaged, dll.staged.wstring()); added.HasError()) {
        return added.GetError().Restated(couldNotWrite);
    }
    auto file = CreateNewFile(dll.staged);
    if (file.HasError()) {
        return file.GetError().Restated(couldNotWrite);
    }
    if (const Expected<void> written = WriteAndClose(std::move(file.GetValue()), target.bytes, dll.staged);
        written.HasError()) {
        return written.GetError().Restated(couldNotWrite);
    }
    if (HoldAndCompare(dll.staged.wstring(), target.bytes).match != FileMatch::Equal) {
        return NotCarried(dll.staged);
    }
    LogFormatted(LogLevel::Info, "Staged: %s bytes: %zu\n", Shown(dll.staged).c_str(), target.bytes.size());
    return {};
}

// Whether the file at TARGET can be opened for deletion: one that somebody holds against deletion
// cannot be replaced, and is then not kept under another name either. The handle is closed at
// once, as a rename cannot replace a file that is open.
bool CanBeReplaced(const fs::path& target) {
    const UniqueHandle file(CreateFileW(target.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    return file.Valid();
}

// Makes ROLL_BACK, the roll-back copy of the file at TARGET: a second link to the same file, or a
// copy where the volume has no links.
bool MakeRollBackCopy(const fs::path& target, const fs::path& rollBack) {
    return CreateHardLinkW(rollBack.c_str(), target.c_str(), nullptr) ||
           CopyFileW(target.c_str(), rollBack.c_str(), TRUE);
}

// Gives the new copy its final name in one rename that replaces whatever stands there, so that
// the name never lacks a file. What stood there gets a roll-back copy under a name of its own first (recorded
// before it is made), so that a roll back can put it back.
Expected<void> Switch(TargetFile& dll, RunRecord& record) {
    const fs::path& target = dll.target->path;
    if (!dll.inPlace) {
        const std::string couldNotReplace = "Could not replace: " + Shown(target);
        const fs::path rollBack = PathExists(target.wstring()) ? OwnName(target, L".old") : fs::path();
        if (const Expected<void> added = record.AddSwitch({target.wstring(), rollBack.wstring()}); added.HasError()) {
            return added.GetError().Restated(couldNotReplace);
        }
        if (!rollBack.empty()) {
            if (!CanBeReplaced(target) || !MakeRollBackCopy(target, rollBack)) {
                return LastError().With(couldNotReplace, target);
            }
            LogFormatted(LogLevel::Info, "Kept for a roll back: %s as %s\n", Shown(target).c_str(),
                         Shown(rollBack).c_str());
            ZM_STEP("kept");
        }
        // A read-only file there is replaced as any other.
        if (const Expected<void> replaced = ReplaceFile(dll.staged.wstring(), target.wstring()); replaced.HasError()) {
            return replaced.GetError().Restated(couldNotReplace);
        }
        LogFormatted(LogLevel::Info, "Written: %s bytes: %zu\n", Shown(target).c_str(), dll.target->bytes.size());
        ZM_STEP("replaced");
    }
    // Held from here until the registrations have ended: what was compared is what regsvr32 loads.
    dll.held = HoldAndCompare(target.wstring(), dll.target->bytes);
    if (dll.held.match != FileMatch::Equal) {
        return NotCarried(target);
    }
    return {};
}

// Takes the end of the registration of the file (RUN) and reads it back as COM would load it.
Expected<void> ReadBack(const TargetFile& dll, Expected<Regsvr32Run>& run) {
    const fs::path& target = dll.target->path;
    if (const Expected<void> ran = Ended(run); ran.HasError()) {
        return ran.GetError().Restated("Unable to register: " + Shown(target) +
                                       " with args: " + WideToUtf8(RegisterArgs.c_str()));
    }
    if (!ClassKeyNames(dll.target->payload->bitness, target.wstring())) {
        // regsvr32 can end with 0 without having registered the file whole (killed, say).
        return Error("Unable to register: " + Shown(target), 0, target);
    }
    LogFormatted(LogLevel::Info, "Registered: %s\n", Shown(target).c_str());
    return {};
}

// Registers the DLLs, each build's regsvr32 beside the other's, and reads each registration back
// in the DLLs' order, so that the lines of each stay together. At the first that fails, the runs
// still going are ended, and waited for, before the roll back.
Expected<void> RegisterAll(const std::vector<TargetFile>& dlls) {
    std::vector<std::pair<std::wstring, Bitness>> files;
    for (const TargetFile& dll : dlls) {
        files.emplace_back(dll.target->path.wstring(), dll.target->payload->bitness);
    }
    std::vector<Expected<Regsvr32Run>> runs = StartRegsvr32Runs(files, RegisterArgs);
    for (size_t i = 0; i < dlls.size(); ++i) {
        if (auto failed = PassOn(ReadBack(dlls[i], runs[i]))) return *failed;
        ZM_STEP("registered-one");
    }
    return {};
}

// The steps up to a new registration that stands; they end at the first that fails.
Expected<void> WriteSwitchRegister(const InstallPlan& plan, CreatedFolders& created, RunRecord& record,
                                   std::vector<TargetFile>& dlls, TargetFile& keptExe, const FailureReport& report) {
    if (auto failed = PassOn(PrepareInstallFolder(plan.folder, created, report))) return *failed;
    std::vector<TargetFile*> files;
    for (TargetFile& dll : dlls) {
        files.push_back(&dll);
    }
    files.push_back(&keptExe);
    for (TargetFile* file : files) {
        if (auto failed = PassOn(Stage(*file, record))) return *failed;
    }
    // What an earlier uninstall left to go at the next restart must not take the new files.
    std::vector<fs::path> paths;
    for (const TargetFile* file : files) {
        paths.push_back(file->target->path);
    }
    // Each one is recorded before it is cancelled: a roll back, or the undo of a stopped run,
    // schedules it again.
    const auto keep = [&record](const std::vector<std::wstring>& cancelled) -> Expected<void> {
        for (const std::wstring& path : cancelled) {
            if (auto failed = PassOn(record.Add(RunRecord::kCancelled, path))) return *failed;
        }
        return {};
    };
    if (auto failed = PassOn(CancelDeletionsAtRestart(paths, keep))) return *failed;
    for (TargetFile* file : files) {
        if (auto failed = PassOn(Switch(*file, record))) return *failed;
    }
    ZM_STEP("switched");
    if (auto failed = PassOn(RegisterAll(dlls))) return *failed;
    return WriteProductKeys(plan);
}

// Saves what the run is about to change, finds the copy installed before and takes the steps up
// to a new registration that stands, which the record then marks.
Expected<void> RegisterNewCopy(const InstallPlan& plan, CreatedFolders& created, RunRecord& record,
                               std::vector<TargetFile>& dlls, TargetFile& keptExe, const FailureReport& report) {
    if (auto failed = PassOn(record.SaveClassKeys())) return *failed;
    if (auto failed = PassOn(SaveProductKeys(record))) return *failed;
    if (auto failed = PassOn(FindPrevious(dlls, record))) return *failed;
    if (auto failed = PassOn(FindPreviousKeptExe(keptExe, record))) return *failed;
    ZM_STEP("found");
    if (auto failed = PassOn(WriteSwitchRegister(plan, created, record, dlls, keptExe, report))) return *failed;
    const Expected<void> committed = record.Commit();
    ZM_STEP("committed");
    return committed;
}

void LogExiting() { LogFormatted(LogLevel::Info, "Exiting install\n"); }

}  // namespace

Expected<void> Install(const InstallPlan& plan, CreatedFolders& created, RunRecord& record,
                       std::vector<std::wstring>& inUse, const FailureReport& report) {
    LogFormatted(LogLevel::Info, "Starting install\n");
    ScopeGuard comGuard;
    ReportFailures(InitializeComStep(comGuard), report);

    std::vector<TargetFile> dlls;
    for (const InstallTarget& target : plan.targets) {
        dlls.push_back(TargetFile{&target, std::nullopt, false, {}, {}});
    }
    TargetFile keptExe{&plan.keptExe, std::nullopt, false, {}, {}};
    const Expected<void> changed = RegisterNewCopy(plan, created, record, dlls, keptExe, report);
    for (TargetFile& dll : dlls) {
        dll.held = HeldFile{};  // let go before anything is moved or deleted
    }
    keptExe.held = HeldFile{};
    // The folders from the drive root down were held through the writes and the registrations;
    // the previous copy's folder and those that a roll back takes away can go now.
    created.Chain().Release();
    if (changed.HasValue()) {
        // The record goes once the run has been carried to its end; what is left stays recorded
        // for the next run.
        Expected<void> finished = FinishInstall(record, inUse);
        if (finished.HasValue()) {
            finished = record.End();
        }
        ReportFailures(finished, report);
    }
    {
        ScopeGuard release;  // COM is released here, before the last line
        release.swap(comGuard);
    }
    if (changed.HasValue()) {
        LogExiting();
    }
    return changed;
}

void RollBackInstall(RunRecord& record, const FailureReport& report) {
    LogFormatted(LogLevel::Warning, "Rolling back the install\n");
    std::vector<std::wstring> atRestart;  // scheduled again by the roll back; the run fails all the same
    Expected<void> undone = UndoInstall(record, atRestart);
    if (undone.HasValue()) {
        undone = record.End();
    }
    // What it could not put back stays in the record for the next run.
    ReportFailures(undone, report);
    LogExiting();
}

}  // namespace Vexa::Zephronix
