/*
 * Decides whether two paths name the same file or folder: by volume serial number and file index
 * when both can be opened, otherwise by comparing normalized full paths with letter case ignored.
 */
#include "core/same_path.h"

#include <windows.h>

#include <optional>
#include <utility>

#include "core/equal_ignoring_case.h"
#include "core/full_path.h"
#include "core/long_path.h"
#include "shared_with_driver/unique_resource.h"

namespace Vexa::Zephronix {

namespace {

using Identity = std::pair<DWORD, ULONGLONG>;  // volume serial number, file index

// The identity of an existing file or folder; nothing when it cannot be opened.
std::optional<Identity> IdentityOf(const std::wstring& path) {
    // FILE_FLAG_BACKUP_SEMANTICS lets folders open too; attribute-only access with full sharing
    // avoids conflicting with handles others hold.
    const UniqueHandle file(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!file.Valid() || !GetFileInformationByHandle(file.Get(), &info)) {
        return std::nullopt;
    }
    // The index halves are joined: high 1 and low 2 give 0x100000002.
    return Identity{info.dwVolumeSerialNumber, (ULONGLONG{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

}  // namespace

std::wstring ComparablePath(const std::wstring& path) {
    const std::wstring full = FullPath(path);
    if (full.empty()) {
        return full;
    }
    std::wstring comparable = LongPath(full);
    // Size above 3 keeps a drive root: "C:\Temp\\" becomes "C:\Temp", "C:\" stays.
    while (comparable.size() > 3 && (comparable.back() == L'\\' || comparable.back() == L'/')) {
        comparable.pop_back();
    }
    return comparable;
}

bool SamePath(const std::wstring& left, const std::wstring& right) {
    if (left == right) {
        return true;
    }
    const std::wstring comparableLeft = ComparablePath(left);
    if (comparableLeft.empty()) {
        return false;
    }
    const auto leftIdentity = IdentityOf(comparableLeft);
    // Right's identity is asked only when left has one; when either is missing, both paths are
    // compared as text below.
    const auto rightIdentity = leftIdentity ? IdentityOf(right) : std::nullopt;
    if (leftIdentity && rightIdentity) {
        return *leftIdentity == *rightIdentity;
    }
    return EqualIgnoringCase(comparableLeft, ComparablePath(right));
}

}  // namespace Vexa::Zephronix
