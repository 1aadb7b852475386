#pragma once

#include <windows.h>

#include <string>

namespace Vexa::Zephronix {

// The owner and DACL of the keys that only the utility writes: owned by Administrators; SYSTEM and
// Administrators full control, nobody else any access, inherited by subkeys.
inline constexpr wchar_t kAdminOnlyKeySddl[] = L"O:BAD:P(A;CI;KA;;;SY)(A;CI;KA;;;BA)";

// Takes the key NAME below PARENT (a link itself, never what it names) back from whoever made it
// or locked administrators out: Administrators become its owner, through the privilege to take
// ownership that they hold, and as its owner then give it kAdminOnlyKeySddl's DACL.
LSTATUS TakeBackKey(HKEY parent, const std::wstring& name);

}  // namespace Vexa::Zephronix
