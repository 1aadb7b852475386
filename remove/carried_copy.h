#pragma once

#include <string>

#include "core/bitness.h"

namespace Vexa::Zephronix {

// Unregisters the driver with the copy of DLL_NAME (a DLL of BITNESS) that the exe carries: the
// copy is written into a new private folder in the temporary folder, unregistered with regsvr32
// "/s /u" (the DLL's own unregistration removes its class key), then deleted with its folder. For a
// registration whose file is gone, which regsvr32 cannot load any more.
bool UnregisterWithCarriedCopy(const std::wstring& dllName, Bitness bitness);

}  // namespace Vexa::Zephronix
