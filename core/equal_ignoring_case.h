#pragma once

#include <string>

namespace Vexa::Zephronix {

// Whether two texts are the same, letter case aside, as the file system compares names.
bool EqualIgnoringCase(const std::wstring& left, const std::wstring& right);

}  // namespace Vexa::Zephronix
