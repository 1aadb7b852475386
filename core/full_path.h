#pragma once

#include <string>

namespace Vexa::Zephronix {

// The path as Windows opens it (GetFullPathNameW): ".." and "." resolved, forward slashes
// turned into backslashes, trailing spaces and dots of the last element dropped. Empty when
// the system cannot make it.
std::wstring FullPath(const std::wstring& path);

}  // namespace Vexa::Zephronix
