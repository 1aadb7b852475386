#pragma once

#include <string>

#include "app/options.h"

namespace Vexa::Zephronix {

// Reports one event in the Application log for a run of OPERATION (install or uninstall) that ended
// with CODE: Information for 0 and 3010, Warning for 1618, Error otherwise. Its one string holds its
// whole text: the operation, the release, the exit code, what to do about it and LOG_FILE (empty:
// the run wrote none, which it says), so that the event viewer shows it whether or not it finds the
// message table. Fleet monitoring reads the log, so a run refused for the lock, which does not touch the
// log file of the run that holds it, leaves its trace there.
void ReportRunEvent(Operation operation, int code, const std::wstring& logFile);

}  // namespace Vexa::Zephronix
