#include "remove/uninstall.h"

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "core/application_path.h"
#include "core/bitness.h"
#include "core/failure_report.h"
#include "core/file_deletion.h"
#include "core/held_file.h"
#include "core/path_exists.h"
#include "core/payload.h"
#include "core/random_name.h"
#include "core/same_path.h"
#include "core/scope_guard.h"
#include "core/system_folder.h"
#include "core/test_seam.h"
#include "core/text.h"
#include "gate/path_gate.h"
#include "listed/path_of_ours.h"
#include "listed/uninstall_entry.h"
#include "log/logger.h"
#include "record/product_keys.h"
#include "record/record_shapes.h"
#include "record/run_record.h"
#include "registration/class_key.h"
#include "registration/registration_runner.h"
#include "removal/file_removal.h"
#include "removal/gate_verdict.h"
#include "removal/gated_removal.h"
#include "removal/restart_deletions.h"

namespace Vexa::Zephronix {

namespace fs = std::filesystem;

namespace {

// One DLL that the uninstall found registered, from its class key to its file's removal.
struct InstalledDll {
    Bitness bitness;
    std::wstring path;
    bool remove = false;  // unregistered: the file goes
    // The folders from the drive root down to the file, held from its check until it has been
    // deleted, so that regsvr32 and the deletion find what was checked.
    std::optional<GatedPath> gate;
    HeldFile held;  // the file, compared with the carried DLL and held until regsvr32 has ended
};

const char* NotInstalledText(Bitness bitness) {
    return bitness == Bitness::X86 ? "ZEPHRONIX 32bit DLL not installed." : "ZEPHRONIX 64bit DLL not installed.";
}

std::string UnregisterFailure(const std::string& shown) {
    return "Unable to unregister: " + shown + " with args: " + WideToUtf8(UnregisterArgs.c_str());
}

// Removes a registration without loading its file, by deleting the class key.
Expected<void> UnregisterByClassKey(Bitness bitness, const std::wstring& path) {
    const std::string shown = WideToUtf8(path.c_str());
    if (const Expected<void> removed = RemoveClassKey(bitness); removed.HasError()) {
        return Error(UnregisterFailure(shown), removed.GetError().code, path);
    }
    LogFormatted(LogLevel::Info, "Unregistered by removing its class key: %s\n", shown.c_str());
    return {};
}

// The class keys of both builds, the 32-bit one first: the DLLs that they name, and what is done
// at once where there is no file to run (a key without a value, a file that is gone).
// A class key that is a link or cannot be read is not touched, and its build is added to UNKNOWN.
Expected<void> FindInstalled(std::vector<InstalledDll>& dlls, std::vector<Bitness>& unknown) {
    Expected<void> found;
    for (const Bitness bitness : {Bitness::X86, Bitness::X64}) {
        const ClassKeyValues read = ReadClassKey(bitness);
        if (read.finding == ClassKeyFinding::Link || read.finding == ClassKeyFinding::Unreadable) {
            // Nothing under it is deleted, and no file is run or removed on its account.
            found.Add(ClassKeyRefusal(bitness, read.finding, read.code));
            unknown.push_back(bitness);
            continue;
        }
        const std::optional<std::wstring>& value = read.server;
        if (!value) {
            LogFormatted(LogLevel::Info, "Found: %s\n", NotInstalledText(bitness));
            if (ClassKeyExists(bitness)) {
                // COM cannot load anything through it, but it is the driver's key all the same.
                if (const Expected<void> removed = RemoveClassKey(bitness); removed.HasError()) {
                    found.Add(removed);
                } else {
                    LogFormatted(LogLevel::Info, "Removed a class key that names no file: %s\n",
                                 WideToUtf8(ClassKeyName(bitness)).c_str());
                }
            }
            continue;
        }
        const std::optional<std::wstring> path = PathOfOurs(*value, PayloadOf(bitness).name);
        if (!path) {
            // Never unregister or delete what may be somebody else's file.
            found.Add(Error("Not a path of ours: " + WideToUtf8(value->c_str()), 0, *value, Severity::Warning));
        } else if (!PathExists(*path)) {
            // Its file is gone, so there is nothing to run: the class key goes by itself.
            found.Add(UnregisterByClassKey(bitness, *path));
        } else {
            dlls.push_back(InstalledDll{bitness, *path, false, std::nullopt, {}});
        }
    }
    return found;
}

// Readies DLL for regsvr32 without a line of the log, so that the lines of each DLL stay together
// while the regsvr32 runs go on side by side: the file passes the path gate, is added to the
// record (for the next run to finish a stopped uninstall) and is held, compared with the DLL that
// this utility carries, until regsvr32 has ended. Whether regsvr32 is to run it: where not,
// Unregister says why and deletes its class key instead.
Expected<bool> ReadyToRun(InstalledDll& dll, RunRecord& record) {
    const PayloadFile& payload = PayloadOf(dll.bitness);
    auto carried = LoadResourceBytes(payload.name, payload.type);
    if (carried.HasError()) {
        return std::vector<Error>{carried.GetError(),
                                  Error(UnregisterFailure(WideToUtf8(dll.path.c_str())), 0, dll.path)};
    }
    // No link may lead regsvr32 elsewhere than the file compared, and nobody else may delete or
    // rename a folder on the way.
    dll.gate.emplace(dll.path, GatedPath::Kind::File);
    if (!dll.gate->Passed()) {
        return false;
    }
    if (auto failed = PassOn(record.Add(RunRecord::kToRemove, dll.path))) return *failed;
    dll.held = HoldAndCompare(dll.path, carried.GetValue());
    return dll.held.match == FileMatch::Equal;
}

// Unregisters one DLL, readied by ReadyToRun (READY): with its regsvr32 run (RUN) when it is the
// DLL that this utility carries, otherwise (RUN null) by deleting its class key. The class key of
// its build must be gone afterwards. A file that cannot be read, and so is not run, goes to REPORT
// as a Warning.
Expected<void> Unregister(InstalledDll& dll, const Expected<bool>& ready, Expected<Regsvr32Run>* run,
                          const FailureReport& report) {
    const std::string shown = WideToUtf8(dll.path.c_str());
    if (ready.HasError()) {
        return ready.Errors();
    }
    if (Judge(*dll.gate, "run") != GateVerdict::Act) {
        // Gone since it was found, there is nothing to run; refused, the file stays where it is,
        // as it may not be ours. Its registration goes either way.
        dll.remove = false;
        return UnregisterByClassKey(dll.bitness, dll.path);
    }
    if (dll.held.match == FileMatch::Unreadable) {
        // Held open by a program that lets nobody read it: what it holds cannot be told, so it is
        // not run either.
        report(Error("could not be read: " + shown, dll.held.code, dll.path, Severity::Warning));
    } else if (dll.held.match != FileMatch::Equal) {
        LogFormatted(LogLevel::Warning, "Not the DLL that this utility carries, so it is not run: %s\n", shown.c_str());
    }
    if (!run) {
        Expected<void> removed = UnregisterByClassKey(dll.bitness, dll.path);
        dll.remove = removed.HasValue();
        return removed;
    }
    if (const Expected<void> ran = Ended(*run); ran.HasError()) {
        return ran.GetError().Restated(UnregisterFailure(shown));
    }
    // What the DLL left of its class key (a key without a value, say) goes too.
    const Expected<void> left = ClassKeyExists(dll.bitness) ? RemoveClassKey(dll.bitness) : Expected<void>();
    dll.remove = left.HasValue();
    if (!dll.remove) {
        return Error(UnregisterFailure(shown), left.GetError().code, dll.path);
    }
    LogFormatted(LogLevel::Info, "Unregistered: %s\n", shown.c_str());
    return {};
}

// Unregisters the DLLs, each build's regsvr32 beside the other's; the results are taken, and
// logged, in the DLLs' order.
Expected<void> UnregisterAll(std::vector<InstalledDll>& dlls, RunRecord& record, const FailureReport& report) {
    std::vector<Expected<bool>> ready;
    std::vector<std::pair<std::wstring, Bitness>> toRun;
    for (InstalledDll& dll : dlls) {
        ready.push_back(ReadyToRun(dll, record));
        if (ready.back().HasValue() && ready.back().GetValue()) {
            toRun.emplace_back(dll.path, dll.bitness);
        }
    }
    std::vector<Expected<Regsvr32Run>> started = StartRegsvr32Runs(toRun, UnregisterArgs);
    Expected<void> result;
    auto next = started.begin();
    for (size_t i = 0; i < dlls.size(); ++i) {
        Expected<Regsvr32Run>* run = ready[i].HasValue() && ready[i].GetValue() ? &*next++ : nullptr;
        result.Add(Unregister(dlls[i], ready[i], run, report));
        dlls[i].held = HeldFile{};  // let go before the file is deleted
        ZM_STEP("unregistered-one");
    }
    return result;
}

bool Listed(const std::vector<FileEntry>& files, const std::wstring& path) {
    return std::any_of(files.begin(), files.end(),
                       [&path](const FileEntry& file) { return SamePath(file.path, path); });
}

// A run that was stopped half-way can leave the other build's DLL unregistered beside one that
// was registered: it goes with it when it is the DLL that this utility carries. A DLL whose class
// key could not be read (UNKNOWN) may be registered: it is never taken for a leftover.
void AddLeftoversBeside(std::vector<FileEntry>& files, const std::vector<InstalledDll>& dlls,
                        const std::vector<Bitness>& unknown) {
    for (const InstalledDll& dll : dlls) {
        const Bitness other = dll.bitness == Bitness::X64 ? Bitness::X86 : Bitness::X64;
        if (!dll.remove || std::find(unknown.begin(), unknown.end(), other) != unknown.end()) {
            continue;
        }
        const PayloadFile& payload = PayloadOf(other);
        const std::wstring beside = (fs::path(dll.path).parent_path() / payload.name).wstring();
        if (Listed(files, beside) || !GatedPath(beside, GatedPath::Kind::File).Passed()) {
            continue;
        }
        auto bytes = LoadResourceBytes(payload.name, payload.type);
        if (bytes.HasValue() && HoldAndCompare(beside, bytes.GetValue()).match == FileMatch::Equal) {
            files.push_back(FileEntry{beside, true, false});
        }
    }
}

// Whether FOLDER could be read and GOES holds for every entry in it.
template <typename Goes>
bool EveryEntry(const fs::path& folder, Goes goes) {
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (!goes(*it)) {
            return false;
        }
    }
    return !error;
}

// Deletes what was unregistered, then the folder when nothing is left in it. A file that cannot
// be deleted now (a program has it loaded) is handed on for removal at the next restart. The
// folders held for the DLLs are let go once their files are deleted. Why the folder could not be
// removed goes to REPORT as a Warning, unless it holds other files (an Info line names it).
void DeleteUnregistered(const std::vector<FileEntry>& files, std::vector<InstalledDll>& dlls,
                        std::vector<std::wstring>& inUse, const FailureReport& report) {
    for (const FileEntry& file : DeleteFiles(files)) {
        if (file.remove && !file.removed) {
            inUse.push_back(file.path);
        }
    }
    for (InstalledDll& dll : dlls) {
        dll.gate.reset();
    }
    // Nothing to remove and a folder kept for other files are no failures.
    const Expected<void> removed = RemoveParentFolder(files);
    if (removed.HasError() && removed.GetError().code == ERROR_DIR_NOT_EMPTY) {
        // A --path folder that the DLLs shared with other files stays, as it should. One that holds
        // only what goes at the restart holds nobody else's files: the lines that follow say what
        // becomes of it.
        const auto handedOn = [&inUse](const fs::directory_entry& entry) {
            return std::any_of(inUse.begin(), inUse.end(),
                               [&entry](const std::wstring& path) { return SamePath(path, entry.path().wstring()); });
        };
        if (!EveryEntry(removed.GetError().path, handedOn)) {
            LogFormatted(LogLevel::Info, "Kept folder, which holds other files: %s\n",
                         WideToUtf8(removed.GetError().path.wstring()).c_str());
        }
    } else if (removed.HasError() && files.empty()) {
        // Nothing to remove: no failure, only what was found.
        LogFormatted(LogLevel::Info, "%s\n", removed.GetError().Line().c_str());
    } else if (removed.HasError()) {
        report(removed.GetError().Restated(removed.GetError().message, Severity::Warning));
    }
}

// Whether everything below FOLDER goes at the next restart: each file and folder in it is
// deleted there, a folder after what it holds.
bool EmptiedAtRestart(const fs::path& folder) {
    return EveryEntry(folder, [](const fs::directory_entry& entry) {
        std::error_code error;
        const bool isFolder = entry.is_directory(error);
        return !error && DeletedAtRestart(entry.path()) && (!isFolder || EmptiedAtRestart(entry.path()));
    });
}

// The folders that installs made (the --path folder among them) go when they are empty and pass
// the path gate, the deepest first. One that holds nothing but what goes at the next restart
// (a DLL that a program has loaded) is scheduled to go after it, and leaves the list: no list is
// kept for folders that the restart removes. Those that are still there otherwise stay on the list.
Expected<void> RemoveInstalledFolders() {
    std::vector<fs::path> folders = InstalledFolders();
    std::vector<fs::path> staying;
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
        std::error_code error;
        if (!fs::is_directory(*it, error)) {
            continue;
        }
        if (RemoveRecordedFolderIfEmpty(it->wstring())) {
            LogFormatted(LogLevel::Info, "Removed folder: %s\n", WideToUtf8(it->wstring()).c_str());
            continue;
        }
        if (!IsRecordedFolder(it->wstring())) {
            continue;
        }
        if (EmptiedAtRestart(*it) && GatedPath(*it, GatedPath::Kind::Folder).Passed() &&
            ScheduleRemovalAtRestart({}, {it->wstring()}).HasValue()) {
            LogFormatted(LogLevel::Info, "Removed folder at restart: %s\n", WideToUtf8(it->wstring()).c_str());
            continue;
        }
        staying.insert(staying.begin(), *it);
    }
    return SetInstalledFolders(staying);
}

// Files that earlier runs left for the restart, and that the restart deletes, need no later run:
// they leave the list, so that nothing of the driver's is kept after the restart.
Expected<void> ForgetLeftFilesThatGoAtRestart() {
    std::vector<std::wstring> left = LastingList(kLeftFiles);
    left.erase(
        std::remove_if(left.begin(), left.end(), [](const std::wstring& path) { return DeletedAtRestart(path); }),
        left.end());
    return SetLastingList(kLeftFiles, left);
}

// Where the running utility goes when it is the kept exe: a name of its own in the Windows
// folder's Temp, on the same volume as the system. Empty when there is none.
std::wstring OutOfTheWay() {
    const std::wstring windows = ReportedFolder(&GetWindowsDirectoryW);
    const std::wstring name = RandomName();
    if (windows.empty() || name.empty()) {
        return {};
    }
    return (fs::path(windows) / L"Temp" / (std::wstring(kKeptExeName) + L"." + name + L".old")).wstring();
}

// Moves or deletes KEPT_EXE, recorded and held by the path gate (see RemoveEntryAndKeptExe).
Expected<void> RemoveKeptExe(const std::wstring& keptExe, RunRecord& record, std::vector<std::wstring>& inUse) {
    const auto running = ApplicationPath();
    if (running.HasValue() && SamePath(running.GetValue().wstring(), keptExe)) {
        // The run has left its current folder (the operation's top does so): nothing of the run
        // keeps the install folder from going.
        const std::wstring away = OutOfTheWay();
        if (away.empty()) {
            inUse.push_back(keptExe);
            return {};
        }
        if (auto failed = PassOn(record.Add(RunRecord::kMovedAway, away))) return *failed;
        if (MoveFileExW(keptExe.c_str(), away.c_str(), 0)) {
            if (const Expected<void> scheduled = DeleteAtRestart(away); scheduled.HasError()) {
                return scheduled.GetError().Restated("Unable to delete at restart: " + WideToUtf8(away));
            }
            LogFormatted(LogLevel::Info, "Moved the running utility out of its folder: %s to %s, deleted at restart\n",
                         WideToUtf8(keptExe).c_str(), WideToUtf8(away).c_str());
            return {};
        }
        inUse.push_back(keptExe);  // another volume than the system's: it goes at the restart where it is
        return {};
    }
    const Expected<Removal> removed = DeleteRecordedFile(keptExe, RecordedShape::File);
    if (removed.HasError()) {
        inUse.push_back(keptExe);
    } else if (removed.GetValue() == Removal::Gone) {
        // Its folder goes with it when nothing else is left there (a stopped uninstall has deleted
        // the DLLs already).
        RemoveRecordedFolderIfEmpty(fs::path(keptExe).parent_path().wstring());
    }
    return {};
}

// An uninstall has reached its end only when COM can find no class key of the driver in either
// view, a key without a value included.
Expected<void> NoClassKeyLeft() {
    Expected<void> none;
    for (const Bitness bitness : {Bitness::X86, Bitness::X64}) {
        if (ClassKeyExists(bitness)) {
            none.Add(Error("A class key of the driver is left: " + WideToUtf8(ClassKeyName(bitness))));
        }
    }
    return none;
}

}  // namespace

Expected<void> Uninstall(std::vector<std::wstring>& inUse, const FailureReport& report) {
    LogFormatted(LogLevel::Info, "Starting uninstall\n");
    ScopeGuard comGuard;
    ReportFailures(InitializeComStep(comGuard), report);

    std::vector<InstalledDll> dlls;
    std::vector<Bitness> unknown;  // whose class key is a link or could not be read
    Expected<void> result = FindInstalled(dlls, unknown);
    auto begun = RunRecord::Begin(L"uninstall");
    if (begun.HasError()) {
        result.Add(begun);
    } else {
        RunRecord& record = begun.GetValue();
        const std::optional<std::wstring> keptExe = EntryKeptExe();
        result.Add(UnregisterAll(dlls, record, report));
        result.Add(NoClassKeyLeft());
        ZM_STEP("unregistered");
        // The entry in Apps & features and the copy that it runs stay while the driver is not
        // removed whole, so that the uninstall can be run again from there.
        if (!result.HasError()) {
            result.Add(RemoveEntryAndKeptExe(keptExe, record, inUse));
        }
        std::vector<FileEntry> files;
        for (const InstalledDll& dll : dlls) {
            files.push_back(FileEntry{dll.path, dll.remove, false});
        }
        AddLeftoversBeside(files, dlls, unknown);
        DeleteUnregistered(files, dlls, inUse, report);
        // What a program holds goes at the restart: scheduled now, so that the folders that hold
        // nothing else can follow it. A failure is reported where every run's schedule is, at its
        // end, which tries again.
        static_cast<void>(ScheduleRemovalAtRestart(inUse));
        result.Add(RemoveInstalledFolders());
        result.Add(ForgetLeftFilesThatGoAtRestart());
        result.Add(record.End());
    }
    {
        ScopeGuard release;  // COM is released here, before the last line
        release.swap(comGuard);
    }
    LogFormatted(LogLevel::Info, "Exiting uninstall\n");
    return result;
}

Expected<void> RemoveEntryAndKeptExe(const std::optional<std::wstring>& keptExe, RunRecord& record,
                                     std::vector<std::wstring>& inUse) {
    // Held from here until it has gone: only a file that passes the path gate is moved or deleted.
    std::optional<GatedPath> gate;
    if (keptExe) {
        gate.emplace(*keptExe, GatedPath::Kind::File);
        if (Judge(*gate, "deleted") != GateVerdict::Act) {
            gate.reset();
        } else if (const Expected<void> added = record.Add(RunRecord::kToRemove, *keptExe); added.HasError()) {
            return added;  // the entry stays with the copy, so that the uninstall can run again from there
        } else {
            ZM_STEP("copy-recorded");
        }
    }
    if (const Expected<void> removed = RemoveUninstallEntryKey(); removed.HasError() || !gate) {
        return removed;
    }
    ZM_STEP("entry-removed");
    return RemoveKeptExe(*keptExe, record, inUse);
}

}  // namespace Vexa::Zephronix
