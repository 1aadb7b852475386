#include "machine/class_key.h"

#include "core/driver_class_id.h"
#include "core/registry_value.h"
#include "core/same_path.h"

namespace Vexa::Zephronix {

namespace {

constexpr wchar_t kClassesKey[] = L"SOFTWARE\\Classes\\CLSID";

std::wstring ClassKeyPath() { return std::wstring(kClassesKey) + L"\\" + kDriverClassIdText; }

}  // namespace

REGSAM RegistryViewOf(Bitness bitness) { return bitness == Bitness::X64 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY; }

LSTATUS OpenClassKey(Bitness bitness, REGSAM access, RegistryKey& key) {
    return RegOpenKeyExW(HKEY_LOCAL_MACHINE, ClassKeyPath().c_str(), 0, access | RegistryViewOf(bitness),
                         key.Receive());
}

ClassKeyValues ReadClassKey(Bitness bitness) {
    ClassKeyValues values;
    RegistryKey key;
    if (OpenClassKey(bitness, KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS, key) != ERROR_SUCCESS) {
        return values;
    }
    values.server = ReadPathValue(key.Get(), nullptr);
    RegistryKey server;
    if (RegOpenKeyExW(key.Get(), L"InprocServer32", 0, KEY_QUERY_VALUE | RegistryViewOf(bitness), server.Receive()) ==
        ERROR_SUCCESS) {
        values.inprocServer = ReadPathValue(server.Get(), nullptr);
    }
    return values;
}

std::optional<std::wstring> RegisteredPath(Bitness bitness) { return ReadClassKey(bitness).server; }

bool ClassKeyNames(Bitness bitness, const std::wstring& file) {
    const std::optional<std::wstring> registered = RegisteredPath(bitness);
    return registered && SamePath(*registered, file);
}

LSTATUS RemoveClassKey(Bitness bitness) {
    RegistryKey classes;
    LSTATUS status = RegOpenKeyExW(
        HKEY_LOCAL_MACHINE, kClassesKey, 0,
        RegistryViewOf(bitness) | DELETE | KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE | KEY_SET_VALUE, classes.Receive());
    if (status == ERROR_SUCCESS) {
        status = RegDeleteTreeW(classes.Get(), kDriverClassIdText);
    }
    return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status;
}

}  // namespace Vexa::Zephronix
