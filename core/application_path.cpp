#include "core/application_path.h"

#include <windows.h>

namespace Vexa::Zephronix {

namespace fs = std::filesystem;

namespace {

constexpr DWORD kModuleNameLength = 1024;

}  // namespace

Expected<fs::path> ApplicationPath() {
    wchar_t buffer[kModuleNameLength] = {};
    const DWORD length = GetModuleFileNameW(nullptr, buffer, kModuleNameLength);
    if (length == 0) {
        return LastError().With("ApplicationPath():GetModuleFileName(): Failed.");
    }
    if (length == kModuleNameLength) {
        return Error("ApplicationPath():GetModuleFileName(): Failed.", ERROR_INSUFFICIENT_BUFFER);
    }
    return fs::path(buffer);
}

}  // namespace Vexa::Zephronix
