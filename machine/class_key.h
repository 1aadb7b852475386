#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "core/bitness.h"
#include "core/unique_resource.h"

namespace Vexa::Zephronix {

// The driver's COM class key, HKEY_LOCAL_MACHINE\SOFTWARE\Classes\CLSID\{class ID}, in the
// registry view of one build: the 64-bit view for the x64 DLL, the 32-bit view for the x86 DLL.
// Its default value and the default value of its InprocServer32 key name the registered DLL.

// The view flag (KEY_WOW64_64KEY or KEY_WOW64_32KEY) of one build.
REGSAM RegistryViewOf(Bitness bitness);

// The status of a class key that is a registry link: Windows' ERROR_REPARSE_OBJECT ("the name
// resulted in a symbolic link"), which not every SDK declares.
inline constexpr LSTATUS kClassKeyIsLink = 755;

// Opens the class key of one build in its view with ACCESS (the view flag is added), without
// following a registry link: a class key that is a link, or that has a link anywhere below it,
// is nobody's that the utility knows, and gives kClassKeyIsLink (the key is then unset).
// The status of the open; KEY is unset unless it succeeded.
LSTATUS OpenClassKey(Bitness bitness, REGSAM access, RegistryKey& key);

// Tests only: from now on OpenClassKey of BITNESS gives STATUS (ERROR_SUCCESS: opens again), as
// a class key that cannot be read would, which Wine, which enforces no registry DACL, cannot show.
void SetClassKeyFailureForTests(Bitness bitness, LSTATUS status);

// What the class key of one build names, each as COM reads a path (REG_SZ, or REG_EXPAND_SZ
// expanded); nothing where the key or the value is missing, empty or of another type, or where
// the key could not be opened.
struct ClassKeyValues {
    std::optional<std::wstring> server;        // the class key's default value
    std::optional<std::wstring> inprocServer;  // the default value of its InprocServer32 key
    LSTATUS status = ERROR_SUCCESS;            // of the open: ERROR_FILE_NOT_FOUND when there is no key,
                                               // kClassKeyIsLink for a link, another code when it
                                               // could not be read
};
ClassKeyValues ReadClassKey(Bitness bitness);

// The file that the class key's default value names, if any.
std::optional<std::wstring> RegisteredPath(Bitness bitness);

// Whether the class key's default value and its InprocServer32 key (the file that COM loads)
// both name FILE (the same path as Windows opens it).
bool ClassKeyNames(Bitness bitness, const std::wstring& file);

// Whether the class key of one build is there, with or without values.
bool ClassKeyExists(Bitness bitness);

// Opens the class key of one build in its view with ACCESS, making it when it is missing.
LSTATUS CreateClassKey(Bitness bitness, REGSAM access, RegistryKey& key);

// The class key of one build as log lines name it, the 32-bit one by its WOW6432Node path.
std::wstring ClassKeyName(Bitness bitness);

// Deletes the class key of one build in its view, which is all that the driver's own
// unregistration does. The status: ERROR_SUCCESS also when the key was not there;
// kClassKeyIsLink, with nothing deleted, when it is a link or has one below it.
LSTATUS RemoveClassKey(Bitness bitness);

}  // namespace Vexa::Zephronix
