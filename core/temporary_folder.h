#pragma once

#include <string>

namespace Vexa::Zephronix {

// The run's temporary folder as the system reports it (GetTempPathW: TMP, TEMP, the user's
// profile or the Windows folder), ending in a separator; empty when it reports none.
std::wstring TemporaryFolder();

}  // namespace Vexa::Zephronix
