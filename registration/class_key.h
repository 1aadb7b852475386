#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "core/bitness.h"
#include "core/expected.h"
#include "shared_with_driver/unique_resource.h"

namespace Vexa::Zephronix {

// The driver's COM class key, HKEY_LOCAL_MACHINE\SOFTWARE\Classes\CLSID\{class ID}, in the
// registry view of one build: the 64-bit view for the x64 DLL, the 32-bit view for the x86 DLL.
// Its default value and the default value of its InprocServer32 key name the registered DLL.

// The view flag (KEY_WOW64_64KEY or KEY_WOW64_32KEY) of one build.
REGSAM RegistryViewOf(Bitness bitness);

// What stands where the class key of one build should be.
enum class ClassKeyFinding {
    Present,     // a key, with or without values
    Missing,     // no key
    Link,        // the key, or a key below it, is a registry link: nobody's that the utility knows,
                 // and nothing is read, run or deleted through it
    Unreadable,  // a key that cannot be opened
};

// The class key of one build, opened in its view with ACCESS (the view flag is added) without
// following a registry link: the open key when it is Present, otherwise its finding and, for an
// Unreadable key, Windows' reason.
struct OpenedClassKey {
    ClassKeyFinding finding = ClassKeyFinding::Missing;
    RegistryKey key;
    unsigned long code = 0;
};
OpenedClassKey OpenClassKey(Bitness bitness, REGSAM access);

// A class key that is a link or cannot be read, as a failure of the run that found it: the
// Warning "The class key is a registry link, which is not followed: KEY", or the Error "Unable to
// read the class key KEY" with Windows' reason. Nothing for a key that is Present or Missing.
Expected<void> ClassKeyRefusal(Bitness bitness, ClassKeyFinding finding, unsigned long code);

// What the class key of one build names, each as COM reads a path (REG_SZ, or REG_EXPAND_SZ
// expanded); nothing where the key or the value is missing, empty or of another type, or where
// the key could not be opened.
struct ClassKeyValues {
    std::optional<std::wstring> server;        // the class key's default value
    std::optional<std::wstring> inprocServer;  // the default value of its InprocServer32 key
    ClassKeyFinding finding = ClassKeyFinding::Missing;
    unsigned long code = 0;  // Windows' reason when the key is Unreadable
};
ClassKeyValues ReadClassKey(Bitness bitness);

// The file that the class key's default value names, if any.
std::optional<std::wstring> RegisteredPath(Bitness bitness);

// Whether the class key's default value and its InprocServer32 key (the file that COM loads)
// both name FILE (the same path as Windows opens it).
bool ClassKeyNames(Bitness bitness, const std::wstring& file);
// The same for values already read.
bool ClassKeyNames(const ClassKeyValues& values, const std::wstring& file);

// Whether the class key of one build is there, with or without values.
bool ClassKeyExists(Bitness bitness);

// Whether the class key of either build names FILE.
bool NamedByAClassKey(const std::wstring& file);

// Opens the class key of one build in its view with ACCESS, making it when it is missing; the
// failure has Windows' reason.
[[nodiscard]] Expected<RegistryKey> CreateClassKey(Bitness bitness, REGSAM access);

// The class key of one build as log lines name it, the 32-bit one by its WOW6432Node path.
std::wstring ClassKeyName(Bitness bitness);

// Deletes the class key of one build in its view, which is all that the driver's own
// unregistration does; also done when the key was not there. Nothing is deleted through a link:
// the failure is then ClassKeyRefusal's Warning, otherwise "Unable to remove the class key KEY"
// with Windows' reason.
[[nodiscard]] Expected<void> RemoveClassKey(Bitness bitness);

}  // namespace Vexa::Zephronix
