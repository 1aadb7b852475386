#include "app/run_event.h"

#include <windows.h>

#include "app/operation_run.h"
#include "core/text.h"
#include "core/version.h"
#include "listed/event_source.h"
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

// The text of the event: the operation, the release, the exit code, what to do about it and the
// log file (empty: the run wrote none, which it says).
std::wstring RunEventText(Operation operation, int code, const std::wstring& logFile) {
    const auto read = ReadRelease();
    const std::wstring release = read.HasValue() ? read.GetValue() : std::wstring(L"(unknown release)");
    std::wstring text =
        L"The " + Utf8ToWide(OperationName(operation)) + L" of the ZEPHRONIX force-feedback driver " + release;
    const bool failed = code != kExitSuccess && code != kExitRestartRequired && code != kExitAlreadyRunning;
    switch (code) {
        case kExitSuccess:
            text += L" reached its end with exit code 0.";
            break;
        case kExitRestartRequired:
            text += L" reached its end with exit code 3010: restart the computer to finish removing files.";
            break;
        case kExitAlreadyRunning:
            text +=
                L" ended with exit code 1618: another install or uninstall of the driver is running on this "
                L"machine. This run changed nothing; run it again later.";
            break;
        default:
            text += L" did not complete: exit code " + std::to_wstring(code) + L".";
            break;
    }
    if (!logFile.empty()) {
        text += (failed ? L" The log says why. Log file: " : L" Log file: ") + logFile;
    } else {
        text += failed ? L" No log file was written: run it again with --logfile to see why."
                       : L" No log file was written.";
    }
    return text;
}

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
    // The whole text is the event's one string, which the event viewer shows with the message table
    // of the kept copy and without it, once an uninstall has removed the source and the copy.
    const std::wstring text = RunEventText(operation, code, logFile);
    const wchar_t* strings[] = {text.c_str()};
    ReportEventW(source.Get(), type, 0, message, nullptr, 1, 0, strings, nullptr);
}

}  // namespace Vexa::Zephronix
