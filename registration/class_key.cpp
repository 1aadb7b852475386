/*
 * Finds, reads, makes and deletes the driver's COM class key in the 64-bit or 32-bit registry view
 * without ever going through a registry link. OpenClassKey opens the key with
 * REG_OPTION_OPEN_LINK, walks its whole tree with HasLink, and sorts what it finds into a
 * ClassKeyFinding. ReadClassKey, ClassKeyExists and RemoveClassKey all go through it, so a link
 * anywhere in the tree means nothing is read and nothing is deleted. ClassKeyNames counts a file
 * as registered only when both default values name it.
 */
#include "registration/class_key.h"

#include <iterator>

#include "core/registry_link.h"
#include "core/registry_value.h"
#include "core/same_path.h"
#include "core/test_seam.h"
#include "core/text.h"
#include "shared_with_driver/driver_class_id.h"

namespace Vexa::Zephronix {

namespace {

constexpr wchar_t kClassesKey[] = L"SOFTWARE\\Classes\\CLSID";

std::wstring ClassKeyPath() { return std::wstring(kClassesKey) + L"\\" + kDriverClassIdText; }

// Whether KEY, or any key below it, is a link; also when a key below it cannot be looked at.
bool HasLink(HKEY key, REGSAM view) {
    // The caller opened KEY without following links, so a link shows here as itself; each level
    // below is opened the same way before the recursion looks at it.
    if (IsRegistryLink(key)) {
        return true;
    }
    // Registry key names are at most 255 characters, so this buffer holds any of them with its
    // terminator.
    wchar_t name[256];
    for (DWORD index = 0;; ++index) {
        // The call overwrites LENGTH with the name's length, so it is reset before each call.
        DWORD length = static_cast<DWORD>(std::size(name));
        const LSTATUS status = RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS) {
            return false;
        }
        RegistryKey below;
        // Any failure, whether enumerating, opening a subkey or somewhere deeper, returns true. A
        // tree that cannot be walked whole is refused like a link rather than read in part.
        if (status != ERROR_SUCCESS ||
            RegOpenKeyExW(key, name, REG_OPTION_OPEN_LINK, KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | view,
                          below.Receive()) != ERROR_SUCCESS ||
            HasLink(below.Get(), view)) {
            return true;
        }
    }
}

}  // namespace

REGSAM RegistryViewOf(Bitness bitness) { return bitness == Bitness::X64 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY; }

OpenedClassKey OpenClassKey(Bitness bitness, REGSAM access) {
    OpenedClassKey opened;
    // When ClassKeyOpenFailure gives a status other than ERROR_SUCCESS, that status is taken as
    // the open's result and nothing is opened.
    LSTATUS status = static_cast<LSTATUS>(ClassKeyOpenFailure(bitness));
    if (status == ERROR_SUCCESS) {
        // Query and enumerate access are always added because HasLink needs both to walk the tree.
        status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, ClassKeyPath().c_str(), REG_OPTION_OPEN_LINK,
                               access | KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | RegistryViewOf(bitness),
                               opened.key.Receive());
    }
    if (status == ERROR_FILE_NOT_FOUND) {
        opened.finding = ClassKeyFinding::Missing;
    } else if (status != ERROR_SUCCESS) {
        opened.finding = ClassKeyFinding::Unreadable;
        opened.code = static_cast<unsigned long>(status);
    } else if (HasLink(opened.key.Get(), RegistryViewOf(bitness))) {
        // The handle is dropped on a link, so the key is open only when the finding is Present.
        opened.key = RegistryKey();
        opened.finding = ClassKeyFinding::Link;
    } else {
        opened.finding = ClassKeyFinding::Present;
    }
    return opened;
}

// Returns a failure only for Link, a Warning with no Windows code, or Unreadable, an Error
// carrying CODE.
Expected<void> ClassKeyRefusal(Bitness bitness, ClassKeyFinding finding, unsigned long code) {
    const std::string key = WideToUtf8(ClassKeyName(bitness));
    switch (finding) {
        case ClassKeyFinding::Present:
        case ClassKeyFinding::Missing:
            break;
        case ClassKeyFinding::Link:
            return Error("The class key is a registry link, which is not followed: " + key, 0, {}, Severity::Warning);
        case ClassKeyFinding::Unreadable:
            return Error("Unable to read the class key " + key, code);
    }
    return {};
}

ClassKeyValues ReadClassKey(Bitness bitness) {
    ClassKeyValues values;
    const OpenedClassKey opened = OpenClassKey(bitness, KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS);
    values.finding = opened.finding;
    values.code = opened.code;
    if (opened.finding != ClassKeyFinding::Present) {
        return values;
    }
    // A null name reads the key's default value.
    values.server = ReadPathValue(opened.key.Get(), nullptr);
    RegistryKey server;
    // HasLink has already found no link anywhere below, so this subkey is opened plainly. If it is
    // missing, inprocServer stays empty and ClassKeyNames is false.
    if (RegOpenKeyExW(opened.key.Get(), L"InprocServer32", 0, KEY_QUERY_VALUE | RegistryViewOf(bitness),
                      server.Receive()) == ERROR_SUCCESS) {
        values.inprocServer = ReadPathValue(server.Get(), nullptr);
    }
    return values;
}

std::optional<std::wstring> RegisteredPath(Bitness bitness) { return ReadClassKey(bitness).server; }

bool ClassKeyNames(Bitness bitness, const std::wstring& file) { return ClassKeyNames(ReadClassKey(bitness), file); }

// For example, a key whose default value names C:\x\a.dll but whose InprocServer32 key names
// C:\y\a.dll names neither file.
bool ClassKeyNames(const ClassKeyValues& values, const std::wstring& file) {
    // COM loads the file that InprocServer32 names; the key's own value is what the uninstall
    // and the detection rules read. A registration counts only when both name the file.
    return values.server && values.inprocServer && SamePath(*values.server, file) &&
           SamePath(*values.inprocServer, file);
}

bool ClassKeyExists(Bitness bitness) {
    return OpenClassKey(bitness, KEY_QUERY_VALUE).finding == ClassKeyFinding::Present;
}

bool NamedByAClassKey(const std::wstring& file) {
    return ClassKeyNames(Bitness::X64, file) || ClassKeyNames(Bitness::X86, file);
}

Expected<RegistryKey> CreateClassKey(Bitness bitness, REGSAM access) {
    RegistryKey key;
    const LSTATUS status =
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, ClassKeyPath().c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        access | RegistryViewOf(bitness), nullptr, key.Receive(), nullptr);
    if (status != ERROR_SUCCESS) {
        return Error("Unable to write the class key " + WideToUtf8(ClassKeyName(bitness)),
                     static_cast<unsigned long>(status));
    }
    return key;
}

std::wstring ClassKeyName(Bitness bitness) {
    return bitness == Bitness::X64 ? ClassKeyPath()
                                   : std::wstring(L"SOFTWARE\\Classes\\WOW6432Node\\CLSID\\") + kDriverClassIdText;
}

Expected<void> RemoveClassKey(Bitness bitness) {
    // Nothing is deleted through a link: RegDeleteTreeW would delete what it names.
    const OpenedClassKey opened = OpenClassKey(bitness, 0);
    if (opened.finding == ClassKeyFinding::Missing) {
        return {};
    }
    if (opened.finding != ClassKeyFinding::Present) {
        return ClassKeyRefusal(bitness, opened.finding, opened.code);
    }
    RegistryKey classes;
    // The key is deleted by name from its parent CLSID key, so RegDeleteTreeW removes the class
    // key itself and not only its contents.
    LSTATUS status = RegOpenKeyExW(
        HKEY_LOCAL_MACHINE, kClassesKey, 0,
        RegistryViewOf(bitness) | DELETE | KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE | KEY_SET_VALUE, classes.Receive());
    if (status == ERROR_SUCCESS) {
        status = RegDeleteTreeW(classes.Get(), kDriverClassIdText);
    }
    // ERROR_FILE_NOT_FOUND means the key is already gone, which counts as removed.
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
        return Error("Unable to remove the class key " + WideToUtf8(ClassKeyName(bitness)),
                     static_cast<unsigned long>(status));
    }
    return {};
}

}  // namespace Vexa::Zephronix
