#pragma once

#include <windows.h>

#include "shared_with_driver/unique_resource.h"

namespace Vexa::Zephronix {

// Keys of HKEY_LOCAL_MACHINE in the 64-bit view, named by their path below it.

// Deletes the key at PATH with everything below it. ERROR_SUCCESS also when it was not there.
LSTATUS DeleteMachineKey(const wchar_t* path);

// Opens the key at PATH with ACCESS, making it when it is missing.
LSTATUS CreateMachineKey(const wchar_t* path, REGSAM access, RegistryKey& key);

// Opens the key at PATH with ACCESS; KEY is unset unless it succeeded.
LSTATUS OpenMachineKey(const wchar_t* path, REGSAM access, RegistryKey& key);

}  // namespace Vexa::Zephronix
