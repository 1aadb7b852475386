#include "remove/status.h"

#include <windows.h>

#include "core/known_folders.h"
#include "log/format.h"
#include "log/logger.h"
#include "remove/registry_entry.h"

namespace Vexa::Zephronix {

namespace {

// Whether anything (file, folder, or a link whose target exists) is at the path. Only the
// not-found errors mean that nothing is there; any other failure, such as a sharing
// violation or a denied parent folder, still means the system found something.
bool Exists(const std::wstring& path) {
    HANDLE handle = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
        return true;
    }
    switch (GetLastError()) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_BAD_NETPATH:
        case ERROR_INVALID_NAME:
            return false;
        default:
            return true;
    }
}

}  // namespace

void ReportEntryStatus(const std::optional<std::wstring>& path, const char* label) {
    if (!path) {
        LogFormatted(LogLevel::Info, "Status: %s: Not installed\n", label);
    } else if (Exists(*path)) {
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
    ReportEntryStatus(ReadDefaultString(HKEY_LOCAL_MACHINE, kClassKey32), "ZEPHRONIX 32bit DLL");
    ReportEntryStatus(ReadDefaultString(HKEY_LOCAL_MACHINE, kClassKey64), "ZEPHRONIX 64bit DLL");
}

}  // namespace Vexa::Zephronix
