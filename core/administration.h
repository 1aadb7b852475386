#pragma once

#include <windows.h>

namespace Vexa::Zephronix {

// Whether SID is SYSTEM or the Administrators group: the owners that only a program with
// administrator rights can give an object, and the only ones trusted to change what the elevated
// run relies on. False for an invalid SID.
bool IsSystemOrAdministrators(PSID sid);

}  // namespace Vexa::Zephronix
