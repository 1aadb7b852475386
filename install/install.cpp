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
#include "journal/product_keys.h"
#include "listed/event_source.h"
#include "listed/path_of_ours.h"
#include "listed/uninstall_entry.h"
#include "log/logger.h"
#include "recovery/journal_replay.h"
#include "registration/class_key.h"
#include "registration/registration_runner.h"
#include "removal/gate_verdict.h"
#include "removal/restart_deletions.h"
#include "shared_with_driver/unique_resource.h"

namespace Vexa::Zephronix {

namespace fs = std::filesystem;

namespace {

// One file of the install (a DLL, or the kept copy of the utility), from the copy that was there
// before to the new one in place.
struct DllRecord {
    const InstallTarget* target = nullptr;
    std::optional<std::wstring> previous;  // the registered copy of this build found before the run
    bool inPlace = false;                  // the target already holds the carried bytes: nothing is written
    fs::path staged;                       // the new bytes under a name of their own, until the switch
    HeldFile held;                         // the file at the target, held from its comparison until
                                           // the registrations have ended
};

// Windows learns of the install: the Apps & features entry, whose uninstall runs the kept copy, and
// the event source whose texts the kept copy carries. Both were saved in the record first.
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
    if (auto failed = PassOn(RegisterEventSourceKey(plan.keptCopy.path))) return *failed;
    LogFormatted(LogLevel::Info, "Registered the event source: HKEY_LOCAL_MACHINE\\%s\n",
                 WideToUtf8(kEventSourceKey).c_str());
    return {};
}

std::string Shown(const fs::path& path) { return WideToUtf8(path.wstring()); }

// The kept copy of the utility that the Apps & features entry runs now, when it is another file
// than the new one: it goes once the new copy stands, as the previous DLLs do.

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
Expected<bool> RecordPrevious(const std::wstring& path, Journal& record) {
    const GatedPath gate(path, GatedPath::Kind::File);
    if (Judge(gate, "deleted") != GateVerdict::Act) {
        return false;
    }
    if (auto failed = PassOn(record.Add(Journal::kPrevious, path))) return *failed;
    LogFormatted(LogLevel::Info, "Previous copy: %s\n", WideToUtf8(path).c_str());
    return true;
}

// The copy of each build that is registered now: it stays, files and registration, until the new
// one has been registered and read back.
Expected<void> FindPrevious(std::vector<DllRecord>& dlls, Journal& record) {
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

// The kept copy of the utility that the Apps & features entry runs now, when it is another file
// than the new one: it goes once the new copy stands, as the previous DLLs do.
Expected<void> FindPreviousKeptCopy(const DllRecord& kept, Journal& record) {
    const std::optional<std::wstring> previous = EntryKeptCopy();
    if (!previous || SamePath(*previous, kept.target->path.wstring())) {
        return {};
    }
    const Expected<bool> recorded = RecordPrevious(*previous, record);
    return recorded.HasError() ? Expected<void>(recorded.Errors()) : Expected<void>();
}

// Writes the new bytes under a name of their own, flushed, and compares them with the carried
// DLL. A target that already holds the carried bytes, and that only administrators own and may
// change, is left as it is.
Expected<void> Stage(DllRecord& dll, Journal& record) {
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
    if (const Expected<void> added = record.Add(Journal::kStaged, dll.staged.wstring()); added.HasError()) {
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

// Keeps the file at TARGET under KEPT as well: a second link to the same file, or a copy where the
// volume has no links.
bool KeepUnderOwnName(const fs::path& target, const fs::path& kept) {
    return CreateHardLinkW(kept.c_str(), target.c_str(), nullptr) || CopyFileW(target.c_str(), kept.c_str(), TRUE);
}

// Gives the new copy its final name in one rename that replaces whatever stands there, so that
// the name never lacks a file. What stood there is kept under a name of its own first (recorded
// before it is made), so that a roll back can put it back.
Expected<void> Switch(DllRecord& dll, Journal& record) {
    const fs::path& target = dll.target->path;
    if (!dll.inPlace) {
        const std::string couldNotReplace = "Could not replace: " + Shown(target);
        const fs::path kept = PathExists(target.wstring()) ? OwnName(target, L".old") : fs::path();
        for (const fs::path& entry : {target, kept}) {
            if (const Expected<void> added = record.Add(Journal::kSwitched, entry.wstring()); added.HasError()) {
                return added.GetError().Restated(couldNotReplace);
            }
        }
        if (!kept.empty()) {
            if (!CanBeReplaced(target) || !KeepUnderOwnName(target, kept)) {
                return LastError().With(couldNotReplace, target);
            }
            LogFormatted(LogLevel::Info, "Kept for a roll back: %s as %s\n", Shown(target).c_str(),
                         Shown(kept).c_str());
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

// Registers the file and reads the registration back as COM would load it.
Expected<void> Register(const DllRecord& dll) {
    const fs::path& target = dll.target->path;
    const Bitness bitness = dll.target->payload->bitness;
    if (const Expected<void> ran = RunRegsvr32(target.wstring(), RegisterArgs, bitness, Regsvr32TimeoutMilliseconds());
        ran.HasError()) {
        return ran.GetError().Restated("Unable to register: " + Shown(target) +
                                       " with args: " + WideToUtf8(RegisterArgs.c_str()));
    }
    if (!ClassKeyNames(bitness, target.wstring())) {
        // regsvr32 can end with 0 without having registered the file whole (killed, say).
        return Error("Unable to register: " + Shown(target), 0, target);
    }
    LogFormatted(LogLevel::Info, "Registered: %s\n", Shown(target).c_str());
    return {};
}

// The steps up to a new registration that stands; they end at the first that fails.
Expected<void> WriteSwitchRegister(const InstallPlan& plan, CreatedFolders& created, Journal& record,
                                   std::vector<DllRecord>& dlls, DllRecord& kept, const FailureReport& report) {
    if (auto failed = PassOn(PrepareInstallFolder(plan.folder, created, report))) return *failed;
    std::vector<DllRecord*> files;
    for (DllRecord& dll : dlls) {
        files.push_back(&dll);
    }
    files.push_back(&kept);
    for (DllRecord* file : files) {
        if (auto failed = PassOn(Stage(*file, record))) return *failed;
    }
    // What an earlier uninstall left to go at the next restart must not take the new files.
    std::vector<fs::path> paths;
    for (const DllRecord* file : files) {
        paths.push_back(file->target->path);
    }
    // Each one is recorded before it is cancelled: a roll back, or the undo of a stopped run,
    // schedules it again.
    const auto keep = [&record](const std::vector<std::wstring>& cancelled) -> Expected<void> {
        for (const std::wstring& path : cancelled) {
            if (auto failed = PassOn(record.Add(Journal::kCancelled, path))) return *failed;
        }
        return {};
    };
    if (auto failed = PassOn(CancelDeletionsAtRestart(paths, keep))) return *failed;
    for (DllRecord* file : files) {
        if (auto failed = PassOn(Switch(*file, record))) return *failed;
    }
    ZM_STEP("switched");
    for (const DllRecord& dll : dlls) {
        if (auto failed = PassOn(Register(dll))) return *failed;
        ZM_STEP("registered-one");
    }
    return WriteProductKeys(plan);
}

// Saves what the run is about to change, finds the copy installed before and takes the steps up
// to a new registration that stands, which the record then marks.
Expected<void> RegisterNewCopy(const InstallPlan& plan, CreatedFolders& created, Journal& record,
                               std::vector<DllRecord>& dlls, DllRecord& kept, const FailureReport& report) {
    if (auto failed = PassOn(record.SaveClassKeys())) return *failed;
    if (auto failed = PassOn(SaveProductKeys(record))) return *failed;
    if (auto failed = PassOn(FindPrevious(dlls, record))) return *failed;
    if (auto failed = PassOn(FindPreviousKeptCopy(kept, record))) return *failed;
    ZM_STEP("found");
    if (auto failed = PassOn(WriteSwitchRegister(plan, created, record, dlls, kept, report))) return *failed;
    const Expected<void> committed = record.Commit();
    ZM_STEP("committed");
    return committed;
}

void LogExiting() { LogFormatted(LogLevel::Info, "Exiting install\n"); }

}  // namespace

Expected<void> Install(const InstallPlan& plan, CreatedFolders& created, Journal& record,
                       std::vector<std::wstring>& inUse, const FailureReport& report) {
    LogFormatted(LogLevel::Info, "Starting install\n");
    ScopeGuard comGuard;
    ReportFailures(InitializeComStep(comGuard), report);

    std::vector<DllRecord> dlls;
    for (const InstallTarget& target : plan.targets) {
        dlls.push_back(DllRecord{&target, std::nullopt, false, {}, {}});
    }
    DllRecord kept{&plan.keptCopy, std::nullopt, false, {}, {}};
    const Expected<void> changed = RegisterNewCopy(plan, created, record, dlls, kept, report);
    for (DllRecord& dll : dlls) {
        dll.held = HeldFile{};  // let go before anything is moved or deleted
    }
    kept.held = HeldFile{};
    // The folders from the drive root down were held through the writes and the registrations;
    // the previous copy's folder and those that a roll back takes away can go now.
    created.Chain().Release();
    if (changed.HasValue() && FinishRun(record, inUse)) {
        // The record goes once the run has been carried to its end; what is left stays recorded
        // for the next run.
        ReportFailures(record.End(), report);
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

void RollBackInstall(Journal& record, const FailureReport& report) {
    LogFormatted(LogLevel::Warning, "Rolling back the install\n");
    std::vector<std::wstring> atRestart;  // scheduled again by the roll back; the run fails all the same
    if (UndoRun(record, atRestart)) {
        ReportFailures(record.End(), report);
    }
    LogExiting();
}

}  // namespace Vexa::Zephronix
