#pragma once

#include "core/expected.h"
#include "machine/journal.h"

namespace Vexa::Zephronix {

// The keys that an install writes for Windows beside the driver's class keys: the Apps & features
// entry and the event source. One of each for the machine, whatever was installed where.

// Copies both, as they are, into RECORD before the install writes them.
[[nodiscard]] Expected<void> SaveProductKeys(Journal& record);

// Puts both back as RECORD saved them; the Errors name what is left.
[[nodiscard]] Expected<void> RestoreProductKeys(Journal& record);

// Deletes both, logging each one that was there. The Errors name what is left.
[[nodiscard]] Expected<void> RemoveProductKeys();

}  // namespace Vexa::Zephronix
