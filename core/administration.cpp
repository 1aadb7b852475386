/*
 * Tells whether a SID is non-null, valid, and either LocalSystem or the built-in Administrators
 * group.
 */
#include "core/administration.h"

namespace Vexa::Zephronix {

bool IsSystemOrAdministrators(PSID sid) {
    return sid != nullptr && IsValidSid(sid) &&
           (IsWellKnownSid(sid, WinLocalSystemSid) || IsWellKnownSid(sid, WinBuiltinAdministratorsSid));
}

}  // namespace Vexa::Zephronix
