/*
 * Reads, checks and deletes the driver's COM class registration under HKEY_LOCAL_MACHINE in the
 * 32-bit or 64-bit registry. Depending on the method, the bitness picks either a separate class
 * key path or the registry view flag passed to RegOpenKeyExW. A key that is missing counts as
 * already removed.
 */
#include "remove/class_key.h"

#include <windows.h>

#include "core/equal_ignoring_case.h"
#include "core/full_path.h"
#include "remove/registry_entry.h"

namespace Vexa::Zephronix {

namespace {

constexpr wchar_t kClassesKey[] = L"SOFTWARE\\Classes\\CLSID";
constexpr wchar_t kClassId[] = L"{4c7a2e91-5b3d-4f08-9e6a-d21b7c4f3a85}";

}  // namespace

const wchar_t* ClassKeySubKey() { return kClassKey64; }

const wchar_t* ClassKeyPath(Bitness bitness) { return bitness == Bitness::X64 ? kClassKey64 : kClassKey32; }

std::optional<std::wstring> RegisteredPath(Bitness bitness) {
    return ReadDefaultString(HKEY_LOCAL_MACHINE, ClassKeyPath(bitness));
}

bool ClassKeyNames(Bitness bitness, const std::wstring& file) {
    // COM loads the file that InprocServer32 names; the key's own value is what the uninstall
    // and the detection rules read. A registration counts only when both name the file.
    const std::wstring server = std::wstring(ClassKeyPath(bitness)) + L"\\InprocServer32";
    // A missing value or a different file ends the check at once; paths are made full and compared
    // ignoring case, so two spellings of one file match.
    for (const std::optional<std::wstring>& named :
         {RegisteredPath(bitness), ReadDefaultString(HKEY_LOCAL_MACHINE, server.c_str())}) {
        if (!named || !EqualIgnoringCase(FullPath(*named), FullPath(file))) {
            return false;
        }
    }
    return true;
}

bool ClassKeyExists(Bitness bitness) {
    const REGSAM view = bitness == Bitness::X64 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
    RegistryEntry classKey;
    const std::wstring path = std::wstring(kClassesKey) + L"\\" + kClassId;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, view | KEY_QUERY_VALUE, &classKey.key) != ERROR_SUCCESS) {
        classKey.key = nullptr;
        return false;
    }
    return true;
}

bool RemoveClassKey(Bitness bitness) {
    const REGSAM view = bitness == Bitness::X64 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
    RegistryEntry classes;
    const LSTATUS opened =
        RegOpenKeyExW(HKEY_LOCAL_MACHINE, kClassesKey, 0,
                      view | DELETE | KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE | KEY_SET_VALUE, &classes.key);
    if (opened != ERROR_SUCCESS) {
        classes.key = nullptr;
        // With no CLSID key in this view there is nothing to delete, which counts as success; any
        // other failure to open does not.
        return opened == ERROR_FILE_NOT_FOUND;
    }
    // Deletes the class key with all its subkeys; a key that is already gone counts as removed.
    const LSTATUS deleted = RegDeleteTreeW(classes.key, kClassId);
    return deleted == ERROR_SUCCESS || deleted == ERROR_FILE_NOT_FOUND;
}

}  // namespace Vexa::Zephronix
