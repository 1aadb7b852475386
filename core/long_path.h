#pragma once

#include <string>

namespace Vexa::Zephronix {

// A full path with every element that exists in its long form (GetLongPathNameW), so that an
// 8.3 short name and the long name it stands for give the same text; the elements below the
// deepest existing one stay as given. Empty for an empty path.
std::wstring LongPath(const std::wstring& path);

}  // namespace Vexa::Zephronix
