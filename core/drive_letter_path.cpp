/*
 * Tests for an ASCII drive letter, a colon and a backslash at the start of a path.
 */
#include "core/drive_letter_path.h"

namespace Vexa::Zephronix {

bool IsDriveLetterPath(std::wstring_view path) {
    // This guards the three index reads below.
    if (path.size() < 3) {
        return false;
    }
    const wchar_t letter = path[0];
    const bool ascii = (letter >= L'A' && letter <= L'Z') || (letter >= L'a' && letter <= L'z');
    return ascii && path[1] == L':' && path[2] == L'\\';
}

}  // namespace Vexa::Zephronix
