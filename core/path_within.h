#pragma once

#include <filesystem>

namespace Vexa::Zephronix {

// Whether PATH is FOLDER or lies below it, element by element, letter case aside. Both are
// compared as given: pass them in the same form (full, long names).
bool IsSameOrBelow(const std::filesystem::path& path, const std::filesystem::path& folder);

}  // namespace Vexa::Zephronix
