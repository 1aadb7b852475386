#include <windows.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/console.h"
#include "app/console_decision.h"
#include "app/operation_run.h"
#include "app/options.h"
#include "app/version_report.h"
#include "core/full_path.h"
#include "core/running_image.h"
#include "core/temporary_folder.h"
#include "core/test_seam.h"
#include "core/text.h"
#include "log/file_sink.h"
#include "log/logger.h"
#include "log/printf_sink.h"
#include "log/process_log.h"
#include "log/standard_output.h"

using namespace Vexa::Zephronix;

namespace {

constexpr char kProgramName[] = "zephronix_manager";
constexpr wchar_t kLogFileName[] = L"zephronix_manager.log";

// The log file that --logfile names: PATH as given (relative to the current folder), or
// zephronix_manager.log in the run's own temporary folder (SYSTEM's is C:\Windows\SystemTemp where
// Windows has one). Empty when the temporary folder is unknown.
std::wstring LogFilePath(const std::filesystem::path& given) {
    if (!given.empty()) {
        const std::wstring full = FullPath(given.wstring());
        return full.empty() ? given.wstring() : full;
    }
    const std::wstring folder = PrivateTemporaryFolder();
    if (folder.empty()) {
        LogFailure(LastError().With("Failed to get temporary path."));
        return {};
    }
    return folder + kLogFileName;
}

// Opens the log file and adds it to LOG; the full path of the file written (a new one beside the
// path when something else stands there), or nothing when the run goes on without one.
std::wstring AddLogFile(ProcessLog& log, const std::filesystem::path& given) {
    const std::wstring path = LogFilePath(given);
    if (path.empty()) {
        return {};
    }
    auto sink = Log::FileSink::Open(path);
    if (sink.HasError()) {
        // The run goes on without a log file; the reason is shown on the console and in the
        // redirected output.
        LogFailure(sink.GetError());
        return {};
    }
    const std::wstring written = sink.GetValue()->Path();
    const std::optional<Error> detour = sink.GetValue()->Detour();
    log.AddSink(std::move(sink.GetValue()));
    LogFormatted(LogLevel::Info, "Created log file: %s\n", WideToUtf8(written.c_str()).c_str());
    if (detour) {
        LogFailure(*detour);  // in the log, on the console and in the redirected output
    }
    return written;
}

int Run(ProcessLog& log) {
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

    // An install keeps a copy of the program that runs: its file is held from the start, before
    // anybody could put another program at the exe's path. Nothing else holds it: an uninstall
    // moves its own file away.
    ZM_STEP("started");
    const RunningImage image = ChosenOperation(options) == Operation::Install ? RunningImage::Hold() : RunningImage();
    ZM_STEP("image-held");

    // Output that the caller redirected to a file or a pipe is kept, so scripts can read what the
    // run shows; in a window station that nobody sees, a console would wait for a key that never
    // comes. In either case the run opens no console and waits for no key.
    const bool consoleAsked = options.console || options.status || options.verify || !options.message.empty();
    // Output that goes to a file or a pipe decides alone: the window station is asked (user32
    // loaded) only when it matters.
    const bool redirected = StandardOutputRedirected();
    const ConsoleDecision decision = DecideConsole(consoleAsked, redirected, !redirected && WindowStationVisible());

    if (consoleAsked) {
        if (decision.openConsole) {
            OpenConsole();
        }
        LogFormatted(LogLevel::Info, "Console logging enabled.\n");
    }

    ReportVersion();

    int code = kExitSuccess;
    try {
        if (!options.message.empty()) {
            LogFormatted(LogLevel::Info, "\n%s\n", options.message.c_str());
        } else {
            code = RunOperation(options, image, [&options, &log] {
                return options.logFile ? AddLogFile(log, options.logPath) : std::wstring();
            });
        }
    } catch (...) {
        code = LogThrownFailure();  // and a console that was asked for still waits for a key
    }

    Log::WriteStandardOutput("Press any key to exit.\n");
    if (decision.waitForKey) {
        WaitForKey();
    }
    return code;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    // The run's log, set up here alone: what the run logs is shown (on a console, or in the
    // redirected output), and from --logfile on written to the log file. Whatever is thrown out of
    // the run is an Error line in it.
    ProcessLog log;
    try {
        log.AddSink(std::make_unique<Log::PrintfSink>());
        return Run(log);
    } catch (...) {
        return LogThrownFailure();
    }
}
