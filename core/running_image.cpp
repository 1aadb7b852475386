#include "core/running_image.h"

#include <windows.h>

#include <string>

#include "core/application_path.h"
#include "core/system_function.h"
#include "core/text.h"

namespace Vexa::Zephronix {

namespace fs = std::filesystem;

namespace {

// The largest exe whose bytes are read: far above the utility's size.
constexpr LONGLONG kLargestImage = 0x40000000;

// ntdll's NtAreMappedFilesTheSame: STATUS_SUCCESS when the image mapped at the first address and
// the view at the second come from the same file.
using AreMappedFilesTheSame = LONG(NTAPI*)(PVOID image, PVOID view);

std::string Shown(const fs::path& path) { return WideToUtf8(path); }

Error NotSure(const fs::path& path, unsigned long code) {
    return Error("Could not make sure that the running utility's file is the program that runs, so it is not kept: " +
                     Shown(path),
                 code, path);
}

// Whether FILE is the file that the running program's image was mapped from; the Error says why
// not, or why it could not be asked.
Expected<void> IsTheRunningImage(HANDLE file, const fs::path& path) {
    const auto same = SystemFunction<AreMappedFilesTheSame>(L"ntdll.dll", "NtAreMappedFilesTheSame");
    if (same == nullptr) {
        return NotSure(path, GetLastError());
    }
    // Mapped as an image, as the loader maps it; a file that is no image at all fails here.
    const UniqueHandle section(CreateFileMappingW(file, nullptr, PAGE_READONLY | SEC_IMAGE, 0, 0, nullptr));
    if (!section.Valid()) {
        return NotSure(path, GetLastError());
    }
    const MappedView view(MapViewOfFile(section.Get(), FILE_MAP_READ, 0, 0, 0));
    if (!view.Valid()) {
        return NotSure(path, GetLastError());
    }
    if (same(GetModuleHandleW(nullptr), view.Get()) != 0) {
        return Error(
            "The file at the running utility's path is not the program that runs, so it is not kept: " + Shown(path), 0,
            path);
    }
    return {};
}

}  // namespace

RunningImage RunningImage::Hold() {
    RunningImage image;
    auto path = ApplicationPath();
    if (path.HasError()) {
        image.problem_ = path.GetError();
        return image;
    }
    image.path_ = path.GetValue();
    // Read sharing only: nobody may write, rename or delete it from here on. The loader's own
    // mapping holds no handle that this would conflict with.
    image.file_ = UniqueHandle(CreateFileW(image.path_.c_str(), GENERIC_READ | GENERIC_EXECUTE, FILE_SHARE_READ,
                                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!image.file_.Valid()) {
        image.problem_ = NotSure(image.path_, GetLastError());
        return image;
    }
    if (const Expected<void> same = IsTheRunningImage(image.file_.Get(), image.path_); same.HasError()) {
        image.problem_ = same.GetError();
    }
    return image;
}

Expected<std::vector<std::uint8_t>> RunningImage::Bytes() const {
    if (problem_) {
        return *problem_;
    }
    if (!file_.Valid()) {
        return NotSure(path_, ERROR_INVALID_HANDLE);
    }
    const std::string failed = "Could not read the running program: " + Shown(path_);
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file_.Get(), &size)) {
        return LastError().With(failed, path_);
    }
    if (size.QuadPart > kLargestImage) {
        return Error(failed, ERROR_FILE_TOO_LARGE, path_);
    }
    std::vector<std::uint8_t> bytes(static_cast<size_t>(size.QuadPart));
    size_t done = 0;
    while (done < bytes.size()) {
        // Read from the offset given, whatever the handle's own position.
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(done);
        DWORD got = 0;
        if (!ReadFile(file_.Get(), bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &got, &at)) {
            return LastError().With(failed, path_);
        }
        if (got == 0) {
            return Error(failed, ERROR_HANDLE_EOF, path_);
        }
        done += got;
    }
    return bytes;
}

}  // namespace Vexa::Zephronix
