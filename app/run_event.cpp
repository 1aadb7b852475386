#include "app/run_event.h"

#include <windows.h>

#include <iterator>

#include "app/operation_run.h"
#include "core/scope_guard.h"
#include "core/version.h"
#include "machine/event_source.h"
#include "messages.h"

namespace Vexa::Zephronix {

void ReportRunEvent(bool install, int code, const std::wstring& logFile) {
    WORD type = EVENTLOG_ERROR_TYPE;
    DWORD message = MSG_RUN_FAILED;
    if (code == kExitSuccess || code == kExitRestartRequired) {
        type = EVENTLOG_INFORMATION_TYPE;
        message = MSG_RUN_DONE;
    } else if (code == kExitAlreadyRunning) {
        type = EVENTLOG_WARNING_TYPE;
        message = MSG_RUN_REFUSED;
    }
    const HANDLE source = RegisterEventSourceW(nullptr, kEventSourceName);
    if (source == nullptr) {
        return;  // the run's outcome stands; its log says it all the same
    }
    const ScopeGuard deregister([source] { DeregisterEventSource(source); });
    const std::wstring operation = install ? L"install" : L"uninstall";
    const auto read = ReadRelease();
    const std::wstring release = read.HasValue() ? read.GetValue() : std::wstring(L"(unknown release)");
    const std::wstring exitCode = std::to_wstring(code);
    const std::wstring log = logFile.empty() ? std::wstring(L"none") : logFile;
    const wchar_t* strings[] = {operation.c_str(), release.c_str(), exitCode.c_str(), log.c_str()};
    ReportEventW(source, type, 0, message, nullptr, static_cast<WORD>(std::size(strings)), 0, strings, nullptr);
}

}  // namespace Vexa::Zephronix
