#pragma once

#include <windows.h>

#include <string>

namespace Vexa::Zephronix {

// Windows' own text for an error code, in UTF-8 and on one line, with the code:
// "Access is denied. (error 5)"; only the code when Windows has no text for it.
std::string WindowsReason(DWORD code);

}  // namespace Vexa::Zephronix
