#include "install/install.h"

namespace Vexa::Zephronix {

// Placeholder until the install operation lands.
Expected<bool> Install(std::filesystem::path) { return ErrorType("Install: not available yet.", 0); }

}  // namespace Vexa::Zephronix
