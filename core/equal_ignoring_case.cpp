/*
 * Compares two wide texts ordinally, with case ignored as the file system matches names rather
 * than by locale rules.
 */
#include "core/equal_ignoring_case.h"

#include <windows.h>

namespace Vexa::Zephronix {

bool EqualIgnoringCase(const std::wstring& left, const std::wstring& right) {
    return CompareStringOrdinal(left.c_str(), static_cast<int>(left.size()), right.c_str(),
                                static_cast<int>(right.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace Vexa::Zephronix
