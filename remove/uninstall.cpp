#include "remove/uninstall.h"

#include <windows.h>

#include "core/scope_guard.h"
#include "install/registration_runner.h"
#include "log/format.h"
#include "log/logger.h"
#include "remove/file_removal.h"
#include "remove/registry_entry.h"

namespace Vexa::Zephronix {

Expected<bool> Uninstall() {
    LogFormatted(LogLevel::Info, "Starting uninstall\n");
    const ScopeGuard exitMessage([] { LogFormatted(LogLevel::Info, "Exiting uninstall\n"); });

    ScopeGuard comGuard;
    InitializeComStep(comGuard);

    // The 32-bit DLL first, then the 64-bit one.
    std::vector<FileEntry> files;
    CollectInstalledFile(files, ReadDefaultString(HKEY_LOCAL_MACHINE, kClassKey32),
                         "ZEPHRONIX 32bit DLL not installed.");
    CollectInstalledFile(files, ReadDefaultString(HKEY_LOCAL_MACHINE, kClassKey64),
                         "ZEPHRONIX 64bit DLL not installed.");

    // Runs before the list goes and before COM is released: deletes what was unregistered,
    // then the folder when nothing is left in it.
    const ScopeGuard cleanup([&files] {
        DeleteFilesAndReport(files);
        RemoveParentFolder(files).OnError(
            [](const ErrorType& error) { LogFormatted(LogLevel::Error, "%s\n", error.message.c_str()); });
    });

    for (FileEntry& file : files) {
        const std::string path = WideToUtf8(file.path.c_str());
        if (RunRegsvr32(file.path, UnregisterArgs)) {
            file.remove = true;
            LogFormatted(LogLevel::Info, "Unregistered: %s\n", path.c_str());
        } else {
            const std::string message =
                "Unable to unregister: " + path + " with args: " + WideToUtf8(UnregisterArgs.c_str());
            LogFormatted(LogLevel::Error, "%s\n", message.c_str());
        }
    }
    return true;
}

void CollectInstalledFile(std::vector<FileEntry>& files, const std::optional<std::wstring>& path,
                          const char* notInstalledText) {
    if (path) {
        files.push_back(FileEntry{*path, false, false});
    } else {
        LogFormatted(LogLevel::Info, "Found: %s\n", notInstalledText);
    }
}

}  // namespace Vexa::Zephronix
