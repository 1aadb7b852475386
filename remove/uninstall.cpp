#include "remove/uninstall.h"

namespace Vexa::Zephronix {

// Placeholder until the uninstall operation lands.
Expected<bool> Uninstall() { return ErrorType("Uninstall: not available yet.", 0); }

}  // namespace Vexa::Zephronix
