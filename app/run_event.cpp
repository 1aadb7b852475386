#include "app/run_event.h"

#include <windows.h>

#include <iterator>

#include "app/operation_run.h"
#include "core/text.h"
#include "core/version.h"
#include "machine/event_source.h"
#include "messages.h"
#include "shared_with_driver/unique_resource.h"

namespace Vexa::Zephronix {

namespace {

// A handle of RegisterEventSourceW, given back with DeregisterEventSource.
struct EventSourceTraits {
    using Type = HANDLE;
    static Type Empty() { return nullptr; }
    static bool Owns(Type value) { return value != nullptr; }
    static bool Free(Type value) { return DeregisterEventSource(value) != FALSE; }
};

}  // namespace

void ReportRunEvent(Operation operation, int code, const std::wstring& logFile) {
    WORD type = EVENTLOG_ERROR_TYPE;
    DWORD message = MSG_RUN_FAILED;
    if (code == kExitSuccess || code == kExitRestartRequired) {
        type = EVENTLOG_INFORMATION_TYPE;
        message = MSG_RUN_DONE;
    } else if (code == kExitAlreadyRunning) {
        type = EVENTLOG_WARNING_TYPE;
        message = MSG_RUN_REFUSED;
    }
    const UniqueResource<EventSourceTraits> source(RegisterEventSourceW(nullptr, kEventSourceName));
    if (!source.Valid()) {
        return;  // the run's outcome stands; its log says it all the same
    }
    const std::wstring name = Utf8ToWide(OperationName(operation));
    const auto read = ReadRelease();
    const std::wstring release = read.HasValue() ? read.GetValue() : std::wstring(L"(unknown release)");
    const std::wstring exitCode = std::to_wstring(code);
    const std::wstring log = logFile.empty() ? std::wstring(L"none") : logFile;
    const wchar_t* strings[] = {name.c_str(), release.c_str(), exitCode.c_str(), log.c_str()};
    ReportEventW(source.Get(), type, 0, message, nullptr, static_cast<WORD>(std::size(strings)), 0, strings, nullptr);
}

}  // namespace Vexa::Zephronix
