/*
 * Logs the --status report: each folder token with the folder it stands for, a legend of the three
 * states, then one state line for each of the two driver DLLs, judged by the path its class
 * registration gives.
 */
#include "app/status.h"

#include <windows.h>

#include "core/known_folders.h"
#include "core/path_exists.h"
#include "core/text.h"
#include "log/logger.h"
#include "registration/class_key.h"

namespace Vexa::Zephronix {

void ReportEntryStatus(const std::optional<std::wstring>& path, const char* label) {
    // No path means the registry held no entry, so this is Not installed whatever lies on disc.
    if (!path) {
        LogFormatted(LogLevel::Info, "Status: %s: Not installed\n", label);
    } else if (PathExists(*path)) {
        LogFormatted(LogLevel::Info, "Status: %s: Installed at: %s\n", label, WideToUtf8(path->c_str()).c_str());
    } else {
        LogFormatted(LogLevel::Info, "Status: %s: Not found at: %s\n", label, WideToUtf8(path->c_str()).c_str());
    }
}

void Status() {
    for (const auto& [token, folder] : BuildKnownFolderMap()) {
        LogFormatted(LogLevel::Info, "Id: %s == %s\n", WideToUtf8(token.c_str()).c_str(),
                     WideToUtf8(folder.c_str()).c_str());
    }
    LogFormatted(LogLevel::Info, "\n");
    LogFormatted(LogLevel::Info, "Installed: Entry found in the registry and file found on disc.\n");
    LogFormatted(LogLevel::Info, "Not installed: No entry found in the registry.\n");
    LogFormatted(LogLevel::Info, "Not found: Entry found in the registry but file not found on disc.\n");
    LogFormatted(LogLevel::Info, "\n");
    ReportEntryStatus(RegisteredPath(Bitness::X86), "ZEPHRONIX 32bit DLL");
    ReportEntryStatus(RegisteredPath(Bitness::X64), "ZEPHRONIX 64bit DLL");
}

}  // namespace Vexa::Zephronix
