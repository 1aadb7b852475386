#pragma once

#include <string_view>

namespace Vexa::Zephronix {

// Whether PATH starts at the root of a drive letter: an ASCII letter, a colon and a backslash
// ("C:\..."). Not "C:..." (relative to the drive's current folder), "\..." (to the current drive),
// "C:/...", a share or a device ("\\server\...", "\\?\..."), nor a letter outside ASCII: what every
// path that the elevated run takes from a user, the registry or its record must be.
bool IsDriveLetterPath(std::wstring_view path);

}  // namespace Vexa::Zephronix
