#pragma once

#include <windows.h>

namespace Vexa::Zephronix {

// Whether anyone but SYSTEM and Administrators owns the registry key open as KEY (with
// READ_CONTROL), or may change its values, its subkeys or its permissions; also when its owner
// or DACL cannot be read.
bool OthersCanWriteKey(HKEY key);

}  // namespace Vexa::Zephronix
