#include "core/version.h"

#include <windows.h>

#include <optional>

#include "core/version_block.h"

namespace Vexa::Zephronix {

Expected<Resources::Version> ReadVersion() {
    HRSRC resource = FindResourceW(nullptr, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(16));  // RT_VERSION
    if (resource == nullptr) {
        return LastError().With("Unable to find version information.");
    }
    HGLOBAL loaded = LoadResource(nullptr, resource);
    if (loaded == nullptr) {
        return LastError().With("Unable to load version information.");
    }
    void* data = LockResource(loaded);
    if (data == nullptr) {
        return LastError().With("Unable to lock version information.");
    }
    // Read straight from the resource: version.dll is no KnownDLL, so importing it would load a
    // version.dll that lies beside the exe instead of the system's.
    const std::optional<VS_FIXEDFILEINFO> info = FixedFileInfo(data, SizeofResource(nullptr, resource));
    if (!info) {
        // The words of the days when VerQueryValueW read the block, kept for those who search
        // logs for them; no Windows call failed here.
        return Error("VerQueryValue failed.", 0);
    }
    Resources::Version version;
    version.major = HIWORD(info->dwFileVersionMS);
    version.minor = LOWORD(info->dwFileVersionMS);
    version.patch = HIWORD(info->dwFileVersionLS);
    version.build = LOWORD(info->dwFileVersionLS);
    return version;
}

}  // namespace Vexa::Zephronix
