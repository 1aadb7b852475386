#include <windows.h>

#include <memory>
#include <stdexcept>

#include "app/console.h"
#include "app/options.h"
#include "app/version.h"
#include "install/install.h"
#include "log/file_sink.h"
#include "log/format.h"
#include "log/logger.h"
#include "log/printf_sink.h"
#include "log/standard_output.h"
#include "remove/status.h"
#include "remove/uninstall.h"

using namespace Vexa::Zephronix;

namespace {

constexpr char kProgramName[] = "zephronix_manager";
constexpr wchar_t kLogFileName[] = L"zephronix_manager.log";
constexpr DWORD kTempPathLength = 260;

void AddLogFile() {
    wchar_t buffer[kTempPathLength] = {};
    const DWORD length = GetTempPathW(kTempPathLength, buffer);
    if (length == 0 || length > kTempPathLength) {
        LogFormatted(LogLevel::Error, "Failed to get temporary path.\n");
        return;
    }
    const std::wstring path = std::wstring(buffer, length) + kLogFileName;
    try {
        ProcessLogger()->AddSink(std::make_unique<Log::FileSink>(path));
    } catch (const std::runtime_error&) {
        // The run goes on without a log file; the reason is shown on the console.
        LogFormatted(LogLevel::Error, "Failed to open %s\n", WideToUtf8(path.c_str()).c_str());
        return;
    }
    LogFormatted(LogLevel::Info, "Created log file: %s\n", WideToUtf8(path.c_str()).c_str());
}

void LogOperationError(const ErrorType& error) { LogFormatted(LogLevel::Error, "%s\n", error.message.c_str()); }

// At most one operation runs: install (which removes any installed copy first), else
// uninstall, else status. Their results never change the exit code.
void RunOperation(const Options& options) {
    if (options.install) {
        Uninstall().OnError(LogOperationError);
        Install(options.path).OnError(LogOperationError);
    } else if (options.uninstall) {
        Uninstall().OnError(LogOperationError);
    } else if (options.status) {
        Status();
    }
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    // Output that the caller redirected to a file or a pipe is kept: no console is opened
    // over it and no key is awaited, so scripts can read what the run shows.
    const bool redirected = StandardOutputRedirected();
    const Options options = ParseCommandLine(kProgramName);
    if (!options.valid) {
        return -1;
    }

    ProcessLogger() = std::make_unique<Logger>();
    ProcessLogger()->AddSink(std::make_unique<Log::PrintfSink>());

    if (options.console || options.status || !options.message.empty()) {
        if (!redirected) {
            OpenConsole();
        }
        LogFormatted(LogLevel::Info, "Console logging enabled.\n");
    }

    ReportVersion();

    if (!options.message.empty()) {
        LogFormatted(LogLevel::Info, "\n%s\n", options.message.c_str());
    } else {
        if (options.logFile) {
            AddLogFile();
        }
        RunOperation(options);
    }

    Log::WriteStandardOutput("Press any key to exit.\n");
    if (!redirected) {
        WaitForKey();
    }
    return 0;
}
