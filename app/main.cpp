#include <windows.h>

#include <memory>

#include "app/console.h"
#include "app/console_decision.h"
#include "app/operation_run.h"
#include "app/options.h"
#include "app/version_report.h"
#include "core/text.h"
#include "log/file_sink.h"
#include "log/logger.h"
#include "log/printf_sink.h"
#include "log/standard_output.h"

using namespace Vexa::Zephronix;

namespace {

constexpr char kProgramName[] = "zephronix_manager";
constexpr wchar_t kLogFileName[] = L"zephronix_manager.log";
constexpr DWORD kTempPathLength = 260;

void AddLogFile() {
    wchar_t buffer[kTempPathLength] = {};
    const DWORD length = GetTempPathW(kTempPathLength, buffer);
    if (length == 0 || length > kTempPathLength) {
        LogFailure(length == 0 ? LastError("Failed to get temporary path.")
                               : Error("Failed to get temporary path.", ERROR_INSUFFICIENT_BUFFER));
        return;
    }
    const std::wstring path = std::wstring(buffer, length) + kLogFileName;
    auto sink = Log::FileSink::Open(path);
    if (sink.HasError()) {
        // The run goes on without a log file; the reason is shown on the console.
        LogFailure(sink.GetError());
        return;
    }
    ProcessLogger()->AddSink(std::move(sink.GetValue()));
    LogFormatted(LogLevel::Info, "Created log file: %s\n", WideToUtf8(path.c_str()).c_str());
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);  // DLLs loaded later come from System32 only
    const Options options = ParseCommandLine(kProgramName);
    if (!options.valid) {
        // A deployment tool that captures the output shows why the run did nothing; at a desktop
        // the run stays silent.
        if (!options.error.empty()) {
            ReportWhereRedirected("Error: " + options.error);
        }
        return kExitInvalidCommandLine;
    }

    // Output that the caller redirected to a file or a pipe is kept, so scripts can read what the
    // run shows; in a window station that nobody sees, a console would wait for a key that never
    // comes. In either case the run opens no console and waits for no key.
    const bool consoleAsked = options.console || options.status || !options.message.empty();
    const ConsoleDecision decision = DecideConsole(consoleAsked, StandardOutputRedirected(), WindowStationVisible());

    ProcessLogger() = std::make_unique<Logger>();
    ProcessLogger()->AddSink(std::make_unique<Log::PrintfSink>());

    if (consoleAsked) {
        if (decision.openConsole) {
            OpenConsole();
        }
        LogFormatted(LogLevel::Info, "Console logging enabled.\n");
    }

    ReportVersion();

    int code = kExitSuccess;
    if (!options.message.empty()) {
        LogFormatted(LogLevel::Info, "\n%s\n", options.message.c_str());
    } else {
        code = RunOperation(options, [&options] {
            if (options.logFile) {
                AddLogFile();
            }
        });
    }

    Log::WriteStandardOutput("Press any key to exit.\n");
    if (decision.waitForKey) {
        WaitForKey();
    }
    return code;
}
