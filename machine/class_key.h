#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "core/bitness.h"
#include "core/registry_key.h"

namespace Vexa::Zephronix {

// The driver's COM class key, HKEY_LOCAL_MACHINE\SOFTWARE\Classes\CLSID\{class ID}, in the
// registry view of one build: the 64-bit view for the x64 DLL, the 32-bit view for the x86 DLL.
// Its default value and the default value of its InprocServer32 key name the registered DLL.

// The view flag (KEY_WOW64_64KEY or KEY_WOW64_32KEY) of one build.
REGSAM RegistryViewOf(Bitness bitness);

// Opens the class key of one build in its view with ACCESS (the view flag is added). The
// status of the open; KEY is unset unless it succeeded.
LSTATUS OpenClassKey(Bitness bitness, REGSAM access, RegistryKey& key);

// What the class key of one build names, each as COM reads a path (REG_SZ, or REG_EXPAND_SZ
// expanded); nothing where the key or the value is missing, empty or of another type.
struct ClassKeyValues {
    std::optional<std::wstring> server;        // the class key's default value
    std::optional<std::wstring> inprocServer;  // the default value of its InprocServer32 key
};
ClassKeyValues ReadClassKey(Bitness bitness);

// The file that the class key's default value names, if any.
std::optional<std::wstring> RegisteredPath(Bitness bitness);

// Whether the class key's default value names FILE (the same path as Windows opens it).
bool ClassKeyNames(Bitness bitness, const std::wstring& file);

// Deletes the class key of one build in its view, which is all that the driver's own
// unregistration does. The status: ERROR_SUCCESS also when the key was not there.
LSTATUS RemoveClassKey(Bitness bitness);

}  // namespace Vexa::Zephronix
