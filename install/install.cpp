#include "install/install.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/file_entry.h"
#include "core/payload.h"
#include "core/scope_guard.h"
#include "core/unique_handle.h"
#include "install/install_location.h"
#include "install/registration_runner.h"
#include "log/format.h"
#include "log/logger.h"
#include "remove/file_removal.h"

namespace Vexa::Zephronix {

namespace fs = std::filesystem;

namespace {

enum class WriteResult { Written, NotOpened, Incomplete };

// Writes the whole file; every step is checked, so a file that did not reach the disc
// completely (a full disc, say) is known as such and never registered.
WriteResult WritePayloadFile(const fs::path& target, const std::vector<std::uint8_t>& bytes) {
    UniqueHandle file(CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) {
        return WriteResult::NotOpened;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 20));
        DWORD written = 0;
        if (!WriteFile(file.Get(), bytes.data() + done, chunk, &written, nullptr) || written == 0) {
            return WriteResult::Incomplete;
        }
        done += written;
    }
    if (!FlushFileBuffers(file.Get()) || !file.Close()) {
        return WriteResult::Incomplete;
    }
    return WriteResult::Written;
}

}  // namespace

Expected<bool> Install(fs::path path) {
    LogFormatted(LogLevel::Info, "Starting install\n");
    const ScopeGuard exitGuard([] { LogFormatted(LogLevel::Info, "Exiting install\n"); });
    // Every file starts marked for removal and loses the mark once registered: whatever is
    // still marked when the operation returns is deleted.
    std::vector<FileEntry> registerList;
    std::vector<bool> registrable;
    const ScopeGuard removalGuard([&registerList] { DeleteFilesAndReport(registerList); });
    ScopeGuard comGuard;
    InitializeComStep(comGuard);

    auto folder = ResolveInstallFolder(std::move(path));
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
        switch (WritePayloadFile(target, bytes.GetValue())) {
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
    }

    for (size_t i = 0; i < registerList.size(); ++i) {
        if (!registrable[i]) {
            continue;
        }
        FileEntry& entry = registerList[i];
        if (RunRegsvr32(entry.path, RegisterArgs)) {
            entry.remove = false;
            LogFormatted(LogLevel::Info, "Registered: %s\n", WideToUtf8(entry.path.c_str()).c_str());
        } else {
            const std::string message = "Unable to register: " + WideToUtf8(entry.path.c_str()) +
                                        " with args: " + WideToUtf8(RegisterArgs.c_str());
            LogFormatted(LogLevel::Error, "%s\n", message.c_str());
        }
    }
    return true;
}

}  // namespace Vexa::Zephronix
