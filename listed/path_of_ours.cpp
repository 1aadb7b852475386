/*
 * Decides whether a registered path can name this program's DLL and returns its full form when it
 * does.
 */
#include "listed/path_of_ours.h"

#include <filesystem>

#include "core/drive_letter_path.h"
#include "core/equal_ignoring_case.h"
#include "core/full_path.h"

namespace Vexa::Zephronix {

std::optional<std::wstring> PathOfOurs(const std::wstring& value, const std::wstring& dllName) {
    if (!IsDriveLetterPath(value)) {
        return std::nullopt;
    }
    std::wstring path = FullPath(value);
    // The name is compared after FullPath resolves the value, and an empty result from FullPath
    // rejects the value.
    if (path.empty() || !EqualIgnoringCase(std::filesystem::path(path).filename().wstring(), dllName)) {
        return std::nullopt;
    }
    return path;
}

}  // namespace Vexa::Zephronix
