#include "machine/class_key.h"

#include <windows.h>

#include "core/same_file.h"
#include "machine/registry_entry.h"

namespace Vexa::Zephronix {

namespace {

constexpr wchar_t kClassesKey[] = L"SOFTWARE\\Classes\\CLSID";
constexpr wchar_t kClassId[] = L"{4c7a2e91-5b3d-4f08-9e6a-d21b7c4f3a85}";

}  // namespace

const wchar_t* ClassKeyPath(Bitness bitness) { return bitness == Bitness::X64 ? kClassKey64 : kClassKey32; }

std::optional<std::wstring> RegisteredPath(Bitness bitness) {
    return ReadDefaultString(HKEY_LOCAL_MACHINE, ClassKeyPath(bitness));
}

bool ClassKeyNames(Bitness bitness, const std::wstring& file) {
    const std::optional<std::wstring> registered = RegisteredPath(bitness);
    return registered && SameFile(*registered, file);
}

bool RemoveClassKey(Bitness bitness) {
    const REGSAM view = bitness == Bitness::X64 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
    RegistryEntry classes;
    const LSTATUS opened =
        RegOpenKeyExW(HKEY_LOCAL_MACHINE, kClassesKey, 0,
                      view | DELETE | KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE | KEY_SET_VALUE, &classes.key);
    if (opened != ERROR_SUCCESS) {
        classes.key = nullptr;
        return opened == ERROR_FILE_NOT_FOUND;
    }
    const LSTATUS deleted = RegDeleteTreeW(classes.key, kClassId);
    return deleted == ERROR_SUCCESS || deleted == ERROR_FILE_NOT_FOUND;
}

}  // namespace Vexa::Zephronix
