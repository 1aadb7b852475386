#include "install/install.h"

#include <windows.h>

#include <string>
#include <vector>

#include "core/file_entry.h"
#include "core/file_writer.h"
#include "core/payload.h"
#include "core/scope_guard.h"
#include "install/install_location.h"
#include "install/registration_runner.h"
#include "log/format.h"
#include "log/logger.h"
#include "remove/file_removal.h"

namespace Vexa::Zephronix {

namespace fs = std::filesystem;

Expected<bool> Install(fs::path path, CreatedFolders& created) {
    LogFormatted(LogLevel::Info, "Starting install\n");
    const ScopeGuard exitGuard([] { LogFormatted(LogLevel::Info, "Exiting install\n"); });
    // Every file starts marked for removal and loses the mark once registered: whatever is
    // still marked when the operation returns is deleted.
    std::vector<FileEntry> registerList;
    std::vector<bool> registrable;
    std::vector<Bitness> bitnesses;
    const ScopeGuard removalGuard([&registerList] { DeleteFilesAndReport(registerList); });
    ScopeGuard comGuard;
    InitializeComStep(comGuard);

    auto folder = ResolveInstallFolder(std::move(path), created);
    if (folder.HasError()) {
        return folder.GetError();
    }

    for (const PayloadFile& payload : PayloadFiles) {
        auto bytes = LoadResourceBytes(payload.name, payload.type);
        if (bytes.HasError()) {
            LogFormatted(LogLevel::Error, "%s", bytes.GetError().message.c_str());
            continue;
        }
        const fs::path target = folder.GetValue() / payload.name;
        const std::string shown = WideToUtf8(target.c_str());
        switch (WriteWholeFile(target, bytes.GetValue())) {
            case WriteResult::Written:
                LogFormatted(LogLevel::Info, "Written: %s bytes: %zu\n", shown.c_str(), bytes.GetValue().size());
                registrable.push_back(true);
                break;
            case WriteResult::NotOpened:
                LogFormatted(LogLevel::Warning, "Could not write: %s unable to extract the mini-driver\n",
                             shown.c_str());
                LogFormatted(LogLevel::Info, "Adding %s to the register list so that something will be registered\n",
                             shown.c_str());
                registrable.push_back(true);
                break;
            case WriteResult::Incomplete:
                LogFormatted(LogLevel::Error, "Could not write: %s unable to extract the mini-driver\n", shown.c_str());
                registrable.push_back(false);
                break;
        }
        registerList.push_back(FileEntry{target.wstring(), true, false});
        bitnesses.push_back(payload.bitness);
    }

    size_t registered = 0;
    for (size_t i = 0; i < registerList.size(); ++i) {
        if (!registrable[i]) {
            continue;
        }
        FileEntry& entry = registerList[i];
        if (RunRegsvr32(entry.path, RegisterArgs, bitnesses[i])) {
            entry.remove = false;
            ++registered;
            LogFormatted(LogLevel::Info, "Registered: %s\n", WideToUtf8(entry.path.c_str()).c_str());
        } else {
            const std::string message = "Unable to register: " + WideToUtf8(entry.path.c_str()) +
                                        " with args: " + WideToUtf8(RegisterArgs.c_str());
            LogFormatted(LogLevel::Error, "%s\n", message.c_str());
        }
    }
    return registered == PayloadFiles.size();
}

}  // namespace Vexa::Zephronix
