#include "core/held_file.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

namespace Vexa::Zephronix {

namespace {

bool SameBytes(HANDLE file, const std::vector<std::uint8_t>& expected) {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size) || static_cast<unsigned long long>(size.QuadPart) != expected.size()) {
        return false;
    }
    std::vector<std::uint8_t> chunk(size_t{64} * 1024);
    size_t done = 0;
    while (done < expected.size()) {
        const DWORD wanted = static_cast<DWORD>(std::min(chunk.size(), expected.size() - done));
        DWORD read = 0;
        if (!ReadFile(file, chunk.data(), wanted, &read, nullptr) || read == 0) {
            return false;
        }
        if (std::memcmp(chunk.data(), expected.data() + done, read) != 0) {
            return false;
        }
        done += read;
    }
    return true;
}

}  // namespace

HeldFile HoldAndCompare(const std::wstring& path, const std::vector<std::uint8_t>& expected) {
    HeldFile held;
    // Read sharing only: a loader may map the file, nobody may change, rename or delete it.
    held.handle = UniqueHandle(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!held.handle.Valid()) {
        const DWORD error = GetLastError();
        held.match =
            error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? FileMatch::Missing : FileMatch::Unreadable;
        held.code = error;
        return held;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(held.handle.Get(), &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
        held.match = FileMatch::Unreadable;
        return held;
    }
    held.match = SameBytes(held.handle.Get(), expected) ? FileMatch::Equal : FileMatch::Different;
    return held;
}

}  // namespace Vexa::Zephronix
