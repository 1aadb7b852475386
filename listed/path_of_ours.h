#pragma once

#include <optional>
#include <string>

namespace Vexa::Zephronix {

// The file that a registered value names as Windows opens it, when it can be a file of ours: a
// path on a drive letter ("X:\...") whose file name is the DLL's name, letter case aside.
// Nothing for relative paths, shares and device paths ("\\server\...", "\\?\...").
std::optional<std::wstring> PathOfOurs(const std::wstring& value, const std::wstring& dllName);

}  // namespace Vexa::Zephronix
