#pragma once

#include <windows.h>

#include "core/registry_link.h"
#include "shared_with_driver/unique_resource.h"

namespace Vexa::Zephronix {

// Keys of HKEY_LOCAL_MACHINE in the 64-bit view, named by their path below it. The key's own name
// is never followed as a registry link (registry_link.h); the keys above it are Windows' own,
// which only administrators can change.

// The registry view of the utility's own keys and of the keys it writes for Windows: the 64-bit one,
// whichever build reads them.
inline constexpr REGSAM kMachineView = KEY_WOW64_64KEY;

// Deletes the key at PATH with everything below it; each link there is removed as a link and
// added to LINKS. ERROR_SUCCESS also when it was not there.
LSTATUS DeleteMachineKey(const wchar_t* path, RemovedLinks& links);

// Opens the key at PATH with ACCESS, making it when it is missing; a link at PATH is removed first
// and added to LINKS.
LSTATUS CreateMachineKey(const wchar_t* path, REGSAM access, RegistryKey& key, RemovedLinks& links);

// Opens the key at PATH with ACCESS; a link at PATH reads as missing (ERROR_FILE_NOT_FOUND). KEY is
// unset unless it succeeded.
LSTATUS OpenMachineKey(const wchar_t* path, REGSAM access, RegistryKey& key);

}  // namespace Vexa::Zephronix
