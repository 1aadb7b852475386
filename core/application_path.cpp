#include "core/application_path.h"

#include <windows.h>

#include "shared_with_driver/grow_buffer.h"

namespace Vexa::Zephronix {

namespace fs = std::filesystem;

Expected<fs::path> ApplicationPath() {
    // A path cut to the buffer comes back as long as the buffer, and is asked for again with more.
    const std::optional<std::wstring> path =
        GrowText([](wchar_t* buffer, DWORD capacity) { return GetModuleFileNameW(nullptr, buffer, capacity); });
    if (!path) {
        return LastError().With("ApplicationPath():GetModuleFileName(): Failed.");
    }
    return fs::path(*path);
}

}  // namespace Vexa::Zephronix
