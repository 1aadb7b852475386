#include "machine/path_of_ours.h"

#include <filesystem>

#include "core/equal_ignoring_case.h"
#include "core/full_path.h"

namespace Vexa::Zephronix {

std::optional<std::wstring> PathOfOurs(const std::wstring& value, const std::wstring& dllName) {
    // A drive with its root ("C:\..."): not "C:..." (relative to the drive's current folder),
    // "\..." (to the current drive), nor a share or a device ("\\server\...", "\\?\...").
    const bool onDrive = value.size() > 2 &&
                         ((value[0] >= L'A' && value[0] <= L'Z') || (value[0] >= L'a' && value[0] <= L'z')) &&
                         value[1] == L':' && (value[2] == L'\\' || value[2] == L'/');
    if (!onDrive) {
        return std::nullopt;
    }
    std::wstring path = FullPath(value);
    if (path.empty() || !EqualIgnoringCase(std::filesystem::path(path).filename().wstring(), dllName)) {
        return std::nullopt;
    }
    return path;
}

}  // namespace Vexa::Zephronix
