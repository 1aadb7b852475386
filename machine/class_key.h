#pragma once

#include <optional>
#include <string>

#include "core/bitness.h"

namespace Vexa::Zephronix {

// The driver's class key of one build under HKEY_LOCAL_MACHINE, as the 64-bit view names it.
const wchar_t* ClassKeyPath(Bitness bitness);

// The file that the class key of one build names, if any.
std::optional<std::wstring> RegisteredPath(Bitness bitness);

// Whether the class key of one build names FILE, both read as Windows opens them.
bool ClassKeyNames(Bitness bitness, const std::wstring& file);

// Deletes the class key of one build in its own registry view, which is all that the driver's
// own unregistration does. True when the key is gone (also when it was not there).
bool RemoveClassKey(Bitness bitness);

}  // namespace Vexa::Zephronix
