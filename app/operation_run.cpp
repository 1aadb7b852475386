#include "app/operation_run.h"

#include <string>
#include <vector>

#include "app/status.h"
#include "core/machine_lock.h"
#include "core/text.h"
#include "install/created_folders.h"
#include "install/install.h"
#include "install/install_check.h"
#include "log/logger.h"
#include "machine/restart_deletions.h"
#include "remove/uninstall.h"

namespace Vexa::Zephronix {

namespace {

void LogOperationError(const ErrorType& error) { LogFormatted(LogLevel::Error, "%s\n", error.message.c_str()); }

bool Succeeded(const Expected<bool>& result) { return result.HasValue() && result.GetValue(); }

int RunInstall(const std::filesystem::path& path) {
    CreatedFolders created;
    // Nothing is touched before it is clear that the install can succeed: a failed upgrade must
    // not leave the machine without the driver it had. What the check planned is what is done.
    auto plan = CheckInstall(path, created);
    if (plan.HasError()) {
        LogOperationError(plan.GetError());
        created.RemoveEmpty();
        return kExitFailure;
    }
    // The install writes the class keys again, so what the uninstall step could not do does
    // not fail the run by itself. It leaves the folder that the install writes into.
    std::vector<std::wstring> inUse;
    Uninstall(inUse, plan.GetValue().folder.folder).OnError(LogOperationError);
    auto installed = Install(plan.GetValue(), created);
    installed.OnError(LogOperationError);
    const bool complete = Succeeded(installed);
    if (!complete) {
        created.RemoveEmpty();
    }
    // Files that the uninstall step could not delete because they are in use go at the next
    // restart, unless the install has just registered them again.
    const RestartRemoval removal = ScheduleRemovalAtRestart(inUse);
    if (!complete) {
        return kExitFailure;
    }
    return removal.scheduled ? kExitRestartRequired : kExitSuccess;
}

int RunUninstall() {
    std::vector<std::wstring> inUse;
    auto removed = Uninstall(inUse);
    removed.OnError(LogOperationError);
    const RestartRemoval removal = ScheduleRemovalAtRestart(inUse);
    if (!Succeeded(removed) || removal.failed) {
        return kExitFailure;
    }
    return removal.scheduled ? kExitRestartRequired : kExitSuccess;
}

int RunLocked(bool install, const std::filesystem::path& path, const std::function<void()>& startLog) {
    const MachineLock lock;
    switch (lock.GetState()) {
        case MachineLock::State::Held:
            startLog();
            return install ? RunInstall(path) : RunUninstall();
        case MachineLock::State::Busy:
            return kExitAlreadyRunning;
        case MachineLock::State::NotOurs:
            startLog();
            LogFormatted(LogLevel::Error, "The lock %s is held by a program without administrator rights.\n",
                         WideToUtf8(MachineLock::kName).c_str());
            return kExitFailure;
        case MachineLock::State::Failed:
            startLog();
            break;
    }
    LogFormatted(LogLevel::Error, "Failed to create the lock %s\n", WideToUtf8(MachineLock::kName).c_str());
    return kExitFailure;
}

void LogExitCode(int code, bool install) {
    switch (code) {
        case kExitFailure:
            LogFormatted(LogLevel::Error, "Exit code 1603: the %s did not complete.\n",
                         install ? "install" : "uninstall");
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

}  // namespace

int RunOperation(const Options& options, const std::function<void()>& startLog) {
    if (options.install || options.uninstall) {
        const int code = RunLocked(options.install, options.path, startLog);
        LogExitCode(code, options.install);
        return code;
    }
    startLog();
    if (options.status) {
        Status();
    }
    return kExitSuccess;
}

}  // namespace Vexa::Zephronix
