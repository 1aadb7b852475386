#pragma once

#include "core/registry_link.h"

namespace Vexa::Zephronix {

// Logs the Warning "Removed a registry link, which is not followed: HKEY_LOCAL_MACHINE\KEY" for
// each link that a step found where the run writes or deletes a key of its own, and removed as a
// link (what it names is left as it was).
void LogRemovedLinks(const RemovedLinks& links);

}  // namespace Vexa::Zephronix
