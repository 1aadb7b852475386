#include "install/install_check.h"

#include <windows.h>

#include <cstdint>
#include <string>
#include <system_error>

#include "app/version.h"
#include "core/known_folders.h"
#include "core/payload.h"
#include "install/install_location.h"

namespace Vexa::Zephronix {

namespace fs = std::filesystem;

namespace {

// The longest full path that COM's loader and regsvr32 can load, without the terminating NUL.
constexpr size_t kMaxDllPath = MAX_PATH - 1;

// Makes and removes a folder next to where the version folder would go: whether the install
// will be able to create its folder and write into it, without creating the folder itself.
bool CanCreateFolderIn(const fs::path& folder) {
    const fs::path probe = folder / (L".zephronix_check_" + std::to_wstring(GetCurrentProcessId()));
    if (!CreateDirectoryW(probe.c_str(), nullptr)) {
        return false;
    }
    RemoveDirectoryW(probe.c_str());
    return true;
}

}  // namespace

Expected<bool> CheckInstall(const fs::path& path, CreatedFolders& created) {
    auto unexpanded = UnexpandedInstallPath(path);
    if (unexpanded.HasError()) {
        return unexpanded.GetError();
    }
    const fs::path base = ExpandFolderTokens(unexpanded.GetValue(), BuildKnownFolderMap());
    auto version = ReadVersion();
    const fs::path folder = version.HasValue() ? base / VersionFolderName(version.GetValue()) : base;

    std::error_code error;
    std::uintmax_t needed = 0;
    for (const PayloadFile& payload : PayloadFiles) {
        const fs::path dll = fs::absolute(folder / payload.name, error);
        if (error || dll.native().size() > kMaxDllPath) {
            return FolderError("Install path too long: ", error ? folder / payload.name : dll);
        }
        auto bytes = LoadResourceBytes(payload.name, payload.type);
        if (bytes.HasError()) {
            return bytes.GetError();
        }
        needed += bytes.GetValue().size();
    }

    const fs::file_status status = fs::status(base, error);
    if (error && !fs::status_known(status)) {
        return FolderError("Failed to check folder: ", base);
    }
    if (fs::exists(status) && !fs::is_directory(status)) {
        return FolderError("Failed to create folder: ", folder);
    }
    created.Create(base, error);
    if (error || !CanCreateFolderIn(base)) {
        return FolderError("Failed to create folder: ", folder);
    }

    ULARGE_INTEGER available{};
    if (GetDiskFreeSpaceExW(base.c_str(), &available, nullptr, nullptr) && available.QuadPart < needed) {
        return FolderError("Not enough free space: ", base);
    }
    return true;
}

}  // namespace Vexa::Zephronix
