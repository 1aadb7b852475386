#include "app/operation_run.h"

#include <windows.h>

#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "app/machine_lock.h"
#include "app/run_event.h"
#include "app/status.h"
#include "app/stopped_run.h"
#include "app/verify.h"
#include "core/test_seam.h"
#include "core/text.h"
#include "install/created_folders.h"
#include "install/install.h"
#include "install/install_check.h"
#include "install/transient_folder.h"
#include "log/logger.h"
#include "record/product_keys.h"
#include "registration/registration_runner.h"
#include "removal/restart_deletions.h"
#include "remove/uninstall.h"

namespace Vexa::Zephronix {

namespace {

// Logs every failure of a step; true when there was none.
template <typename T>
bool Report(const Expected<T>& result) {
    for (const Error& error : result.Errors()) {
        LogFailure(error);
    }
    return !result.HasError();
}

// Files that could not be deleted because they are in use go at the next restart, unless an
// install has just registered them again. The exit code of a run that reached its end.
int FinishedCode(const std::vector<std::wstring>& inUse) {
    const auto removal = ScheduleRemovalAtRestart(inUse);
    if (!Report(removal)) {
        return kExitFailure;
    }
    return removal.GetValue().scheduled ? kExitRestartRequired : kExitSuccess;
}

int RunInstall(const std::filesystem::path& path, const RunningImage& image, std::vector<std::wstring>& inUse) {
    // Written before anything is changed, the check's folders included; a failed run takes away
    // what the record names.
    auto begun = RunRecord::Begin(L"install");
    if (!Report(begun)) {
        return kExitFailure;
    }
    RunRecord& record = begun.GetValue();
    CreatedFolders created(&record);
    // Nothing is touched before it is clear that the install can succeed: a failed upgrade must
    // not leave the machine without the driver it had. What the check planned is what is done.
    auto plan = CheckInstall(path, image, created);
    if (!Report(plan)) {
        created.RemoveEmpty();
        Report(record.End());
        return kExitFailure;
    }
    // What failed is logged before the roll back's lines, which tell what it put back.
    if (!Report(Install(plan.GetValue(), created, record, inUse, LogFailure))) {
        RollBackInstall(record, LogFailure);
        return kExitFailure;
    }
    return FinishedCode(inUse);
}

// The run leaves its current folder for the system folder, in which regsvr32 runs too: started
// from a shell in the install folder (as the kept exe that Apps & features runs may be), it would
// keep that folder from going. Every path that the uninstall uses is a full one, the log file's too.
void LeaveCurrentFolder() {
    const std::wstring system = Regsvr32Folder(Bitness::X64);
    if (!system.empty()) {
        SetCurrentDirectoryW(system.c_str());
    }
}

int RunUninstall(std::vector<std::wstring>& inUse) {
    const bool removed = Report(Uninstall(inUse, LogFailure));
    const int code = FinishedCode(inUse);
    return removed ? code : kExitFailure;
}

// A run that was killed half-way is finished or undone before anything else.
int RunRecovered(Operation operation, const std::filesystem::path& path, const RunningImage& image) {
    // Refused before anything changes, the recovery of a stopped run included.
    if (operation == Operation::Install && !Report(RefuseTransientDefaultFolder(path))) {
        return kExitFailure;
    }
    if (operation == Operation::Uninstall) {
        // Before the stopped run is finished too, which removes the kept exe as the uninstall does.
        LeaveCurrentFolder();
    }
    std::vector<std::wstring> inUse;
    if (!Report(RecoverStoppedRun(inUse))) {
        return kExitFailure;
    }
    return operation == Operation::Install ? RunInstall(path, image, inUse) : RunUninstall(inUse);
}

void LogExitCode(int code, Operation operation) {
    switch (code) {
        case kExitFailure:
            LogFormatted(LogLevel::Error, "Exit code 1603: the %s did not complete.\n", OperationName(operation));
            break;
        case kExitRestartRequired:
            LogFormatted(LogLevel::Warning, "Exit code 3010: restart the computer to finish removing files.\n");
            break;
        case kExitAlreadyRunning:
            LogFormatted(LogLevel::Error, "Exit code 1618: another install or uninstall is running.\n");
            break;
        default:
            break;
    }
}

// The end of a run: its event, then, for an uninstall that held the lock and has removed the Apps &
// features entry, the event source, which so stands while the uninstall reports its own event under
// it; then the exit-code line, the log's last.
int Ended(Operation operation, int code, const std::wstring& logFile, bool held) {
    ReportRunEvent(operation, code, logFile);
    ZM_STEP("event-reported");
    if (held && operation == Operation::Uninstall) {
        // The event already says how the run ended: a source that stays changes nothing of that,
        // and the next uninstall removes it.
        const Expected<void> removed = RemoveEventSourceWithoutEntry();
        for (const Error& error : removed.Errors()) {
            LogWithReason(LogLevel::Warning, error);
        }
    }
    LogExitCode(code, operation);
    return code;
}

// Runs OPERATION under the machine-wide lock and ends it (Ended) while the lock is still held.
int RunLocked(Operation operation, const std::filesystem::path& path, const RunningImage& image,
              const std::function<std::wstring()>& startLog) {
    const MachineLock lock;
    std::wstring logFile;  // the log file that the run opened
    switch (lock.GetState()) {
        case MachineLock::State::Held: {
            logFile = startLog();
            // A run that a fault ends still reports its event and its exit code, under the lock.
            int code = kExitFailure;
            try {
                code = RunRecovered(operation, path, image);
            } catch (...) {
                code = LogThrownFailure();
            }
            return Ended(operation, code, logFile, true);
        }
        case MachineLock::State::Busy:
            return Ended(operation, kExitAlreadyRunning, logFile, false);
        case MachineLock::State::NotOurs:
            logFile = startLog();
            LogFailure(
                Error("The lock " + WideToUtf8(lock.Name()) + " is held by a program without administrator rights.",
                      lock.FailureCode()));
            return Ended(operation, kExitFailure, logFile, false);
        case MachineLock::State::Failed:
            logFile = startLog();
            break;
    }
    LogFailure(Error("Failed to create the lock " + WideToUtf8(lock.Name()), lock.FailureCode()));
    return Ended(operation, kExitFailure, logFile, false);
}

}  // namespace

int RunOperation(const Options& options, const RunningImage& image, const std::function<std::wstring()>& startLog) {
    const Operation operation = ChosenOperation(options);
    switch (operation) {
        case Operation::Install:
        case Operation::Uninstall:
            return RunLocked(operation, options.path, image, startLog);
        case Operation::Verify:
            // Verify reads only, so it needs no lock, and a detection may run while an install does.
            startLog();
            return Verify() ? kExitSuccess : kExitNotInstalled;
        case Operation::Status:
            startLog();
            Status();
            return kExitSuccess;
        case Operation::None:
            break;
    }
    startLog();
    return kExitSuccess;
}

void LogFailure(const Error& error) {
    LogWithReason(error.severity == Severity::Warning ? LogLevel::Warning : LogLevel::Error, error);
}

int LogThrownFailure() noexcept {
    std::string what = "an exception of no known kind";
    try {
        throw;
    } catch (const std::exception& thrown) {
        what = thrown.what();
    } catch (...) {
    }
    try {
        LogFailure(Error("Stopped by an unexpected failure: " + what));
    } catch (...) {
        // Nothing more can be said: the exit code still tells.
    }
    return kExitFailure;
}

}  // namespace Vexa::Zephronix
