#include "core/version.h"

#include <windows.h>

#include <optional>

#include "core/version_block.h"

namespace Vexa::Zephronix {

Expected<Resources::Version> ReadVersion() {
    HRSRC resource = FindResourceW(nullptr, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(16));  // RT_VERSION
    if (resource == nullptr) {
        return ErrorType("Unable to find version information.", 0);
    }
    HGLOBAL loaded = LoadResource(nullptr, resource);
    if (loaded == nullptr) {
        return ErrorType("Unable to load version information.", 0);
    }
    void* data = LockResource(loaded);
    if (data == nullptr) {
        return ErrorType("Unable to lock version information.", 0);
    }
    // Read straight from the resource: version.dll is no KnownDLL, so importing it would load a
    // version.dll that lies beside the exe instead of the system's.
    const std::optional<VS_FIXEDFILEINFO> info = FixedFileInfo(data, SizeofResource(nullptr, resource));
    if (!info) {
        return ErrorType("VerQueryValue failed.", 0);
    }
    Resources::Version version;
    version.major = HIWORD(info->dwFileVersionMS);
    version.minor = LOWORD(info->dwFileVersionMS);
    version.patch = HIWORD(info->dwFileVersionLS);
    version.build = LOWORD(info->dwFileVersionLS);
    return version;
}

}  // namespace Vexa::Zephronix
