#include "core/file_deletion.h"

#include <windows.h>

namespace Vexa::Zephronix {

namespace {

// Takes the read-only attribute off the file at PATH; the attributes it had, or
// INVALID_FILE_ATTRIBUTES when nothing was changed (none to take off, a folder, nothing there).
DWORD ClearReadOnly(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY) == 0 ||
        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
        !SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY)) {
        return INVALID_FILE_ATTRIBUTES;
    }
    return attributes;
}

}  // namespace

Expected<void> DeleteFileNow(const std::wstring& path) {
    const DWORD had = ClearReadOnly(path);
    if (DeleteFileW(path.c_str())) {
        return {};
    }
    const Error failed = LastError().With("DeleteFileW", path);
    if (had != INVALID_FILE_ATTRIBUTES) {
        SetFileAttributesW(path.c_str(), had);  // it stays where it is, as it was
    }
    return failed;
}

Expected<void> ReplaceFile(const std::wstring& from, const std::wstring& to) {
    const DWORD had = ClearReadOnly(to);
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        return {};
    }
    const Error failed = LastError().With("MoveFileExW", to);
    if (had != INVALID_FILE_ATTRIBUTES) {
        SetFileAttributesW(to.c_str(), had);
    }
    return failed;
}

Expected<void> DeleteAtRestart(const std::wstring& path) {
    ClearReadOnly(path);
    if (!MoveFileExW(path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) {
        return LastError().With("MoveFileExW", path);
    }
    return {};
}

}  // namespace Vexa::Zephronix
