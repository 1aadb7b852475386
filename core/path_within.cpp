/*
 * Compares paths element by element rather than as text, so "C:\ab" does not count as below
 * "C:\a".
 */
#include "core/path_within.h"

#include "core/equal_ignoring_case.h"

namespace Vexa::Zephronix {

bool IsSameOrBelow(const std::filesystem::path& path, const std::filesystem::path& folder) {
    auto inPath = path.begin();
    for (const std::filesystem::path& part : folder) {
        if (part.empty()) {
            continue;  // a trailing separator
        }
        // Empty elements of PATH, such as the one a trailing separator gives, are stepped over.
        while (inPath != path.end() && inPath->empty()) {
            ++inPath;
        }
        if (inPath == path.end() || !EqualIgnoringCase(inPath->wstring(), part.wstring())) {
            return false;
        }
        ++inPath;
    }
    return true;
}

}  // namespace Vexa::Zephronix
