#include "core/version.h"

#include <windows.h>

#include <cstddef>
#include <optional>

#include "core/version_block.h"

namespace Vexa::Zephronix {

namespace {

// The exe's own version resource, as compiled in.
struct VersionResource {
    const void* data = nullptr;
    std::size_t size = 0;
};

Expected<VersionResource> FindVersionResource() {
    HRSRC resource = FindResourceW(nullptr, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(16));  // RT_VERSION
    if (resource == nullptr) {
        return LastError().With("Unable to find version information.");
    }
    HGLOBAL loaded = LoadResource(nullptr, resource);
    if (loaded == nullptr) {
        return LastError().With("Unable to load version information.");
    }
    const void* data = LockResource(loaded);
    if (data == nullptr) {
        return LastError().With("Unable to lock version information.");
    }
    return VersionResource{data, SizeofResource(nullptr, resource)};
}

}  // namespace

Expected<std::wstring> ReadVersionString(const wchar_t* name) {
    const auto resource = FindVersionResource();
    if (auto failed = PassOn(resource)) return *failed;
    std::optional<std::wstring> text = VersionString(resource.GetValue().data, resource.GetValue().size, name);
    if (!text) {
        return Error("VerQueryValue failed.", 0);
    }
    return *text;
}

Expected<Resources::Version> ReadVersion() {
    const auto resource = FindVersionResource();
    if (auto failed = PassOn(resource)) return *failed;
    // Read straight from the resource: version.dll is no KnownDLL, so importing it would load a
    // version.dll that lies beside the exe instead of the system's.
    const std::optional<VS_FIXEDFILEINFO> info = FixedFileInfo(resource.GetValue().data, resource.GetValue().size);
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

Expected<std::wstring> ReadRelease() {
    const auto version = ReadVersion();
    if (auto failed = PassOn(version)) return *failed;
    const Resources::Version& v = version.GetValue();
    return std::to_wstring(v.major) + L"." + std::to_wstring(v.minor) + L"." + std::to_wstring(v.patch);
}

}  // namespace Vexa::Zephronix
