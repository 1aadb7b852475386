#pragma once

#include <windows.h>

namespace Vexa::Zephronix {

// Copies every subkey and value of FROM into TO, the value named LAST (when not null, and FROM has
// it) after all the others: a key that a program takes as whole once it has that value is never
// seen half-copied. The status of the first call that failed.
LSTATUS CopyKeyContents(HKEY from, HKEY to, const wchar_t* last);

}  // namespace Vexa::Zephronix
