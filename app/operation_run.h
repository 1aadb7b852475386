#pragma once

#include <functional>
#include <string>

#include "app/options.h"
#include "core/error.h"
#include "core/running_image.h"

namespace Vexa::Zephronix {

// The exit codes of a run, those that Windows Installer uses, which deployment tools read.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitRestartRequired = 3010;  // done, but files go only at the next restart
inline constexpr int kExitFailure = 1603;          // the operation did not reach its end state
inline constexpr int kExitAlreadyRunning = 1618;   // another install or uninstall is running
inline constexpr int kExitInvalidCommandLine = -1;
inline constexpr int kExitNotInstalled = 1;  // --verify: this exe's driver is not installed intact

// Runs at most one operation: install (which removes any installed copy first), else
// uninstall, else verify, else status. START_LOG runs first, once install or uninstall holds
// the lock (a run refused for the lock must not cut the log of the run that holds it), and gives
// the log file it opened (empty: none). Returns the exit code, and logs a line saying why when it
// is not 0. Every install and uninstall, a refused one included, reports its event. IMAGE is the
// running program's file, held since the start: the install keeps a copy of it.
int RunOperation(const Options& options, const RunningImage& image, const std::function<std::wstring()>& startLog);

// Logs the exception being handled (called in a catch block: a fault of the utility) as the Error
// "Stopped by an unexpected failure: WHAT". What was begun stays as after a stopped run: the next
// run finishes or undoes it. Returns kExitFailure.
int LogThrownFailure() noexcept;

// Logs a failure: its line (message and Windows' reason) at the level its severity says. The
// failures that the steps of a run return (Expected), and those that an install or uninstall goes
// on past and hands to its report (FailureReport) when they happen, are logged here, by the
// operation's top, the failures of the replay of a stopped run (app/stopped_run.h) included. The
// path gate's refusals (removal/gate_verdict) still log their own. A Warning that says
// what a step left alone and why (a file that is not the utility's, say) is that step's own line.
void LogFailure(const Error& error);

}  // namespace Vexa::Zephronix
