/*
 * Opens a file so that others may only read it, checks that it is a plain file, and compares its
 * size and then its bytes with the expected ones. Once the file is opened, the handle stays in the
 * result whether or not it matches, so the file remains locked for as long as the caller keeps it.
 */
#include "core/held_file.h"

#include <windows.h>

#include <cstring>
#include <vector>

namespace Vexa::Zephronix {

namespace {

bool SameBytes(HANDLE file, std::span<const std::uint8_t> expected) {
    LARGE_INTEGER size{};
    // A size that differs ends the comparison without reading anything.
    if (!GetFileSizeEx(file, &size) || static_cast<unsigned long long>(size.QuadPart) != expected.size()) {
        return false;
    }
    if (expected.empty()) {
        return true;
    }
    // One read: the handle lets nobody write, so the size read above is the file's.
    std::vector<std::uint8_t> bytes(expected.size());
    DWORD read = 0;
    // ReadFile takes a DWORD length, so an expected buffer larger than MAXDWORD bytes counts as
    // different.
    return expected.size() <= MAXDWORD &&
           ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) && read == bytes.size() &&
           std::memcmp(bytes.data(), expected.data(), bytes.size()) == 0;
}

}  // namespace

HeldFile HoldAndCompare(const std::wstring& path, std::span<const std::uint8_t> expected) {
    HeldFile held;
    // Read sharing only: a loader may map the file, nobody may change, rename or delete it.
    held.handle = UniqueHandle(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!held.handle.Valid()) {
        const DWORD error = GetLastError();
        // Only the two not-found errors mean Missing; a sharing violation or denied access gives
        // Unreadable, with Windows' code kept.
        held.match =
            error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? FileMatch::Missing : FileMatch::Unreadable;
        held.code = error;
        return held;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(held.handle.Get(), &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
        // The code stays 0 here.
        held.match = FileMatch::Unreadable;
        return held;
    }
    held.match = SameBytes(held.handle.Get(), expected) ? FileMatch::Equal : FileMatch::Different;
    return held;
}

}  // namespace Vexa::Zephronix
