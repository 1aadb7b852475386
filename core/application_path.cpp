#include "core/application_path.h"

#include <windows.h>

#include "core/text.h"
#include "shared_with_driver/unique_resource.h"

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

Expected<std::vector<std::uint8_t>> ApplicationBytes() {
    auto path = ApplicationPath();
    if (path.HasError()) {
        return path.GetError();
    }
    const fs::path& file = path.GetValue();
    const std::string failed = "Could not read the running program: " + WideToUtf8(file);
    // Nobody may change it while it is read; the loader's own mapping shares reading.
    const UniqueHandle handle(CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!handle.Valid()) {
        return LastError().With(failed, file);
    }
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(handle.Get(), &size)) {
        return LastError().With(failed, file);
    }
    if (size.QuadPart > 0x40000000) {
        return Error(failed, ERROR_FILE_TOO_LARGE, file);
    }
    std::vector<std::uint8_t> bytes(static_cast<size_t>(size.QuadPart));
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD got = 0;
        if (!ReadFile(handle.Get(), bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &got, nullptr)) {
            return LastError().With(failed, file);
        }
        if (got == 0) {
            return Error(failed, ERROR_HANDLE_EOF, file);
        }
        done += got;
    }
    return bytes;
}

}  // namespace Vexa::Zephronix
