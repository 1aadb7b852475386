#include "core/machine_key.h"

namespace Vexa::Zephronix {

namespace {

constexpr REGSAM kView = KEY_WOW64_64KEY;

}  // namespace

LSTATUS DeleteMachineKey(const wchar_t* path) {
    RegistryKey key;
    LSTATUS status = OpenMachineKey(path, KEY_ALL_ACCESS, key);
    if (status == ERROR_FILE_NOT_FOUND) {
        return ERROR_SUCCESS;
    }
    if (status == ERROR_SUCCESS) {
        status = RegDeleteTreeW(key.Get(), nullptr);
    }
    key = RegistryKey();
    if (status == ERROR_SUCCESS) {
        status = RegDeleteKeyExW(HKEY_LOCAL_MACHINE, path, kView, 0);
    }
    return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status;
}

LSTATUS CreateMachineKey(const wchar_t* path, REGSAM access, RegistryKey& key) {
    return RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, nullptr, REG_OPTION_NON_VOLATILE, kView | access, nullptr,
                           key.Receive(), nullptr);
}

LSTATUS OpenMachineKey(const wchar_t* path, REGSAM access, RegistryKey& key) {
    return RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, kView | access, key.Receive());
}

}  // namespace Vexa::Zephronix
