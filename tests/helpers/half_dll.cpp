// zm_half.dll: a COM server whose DllRegisterServer writes the driver's class key with its own
// path as the key's value and then ends its process at once, with exit code 0, before it writes
// InprocServer32: what a regsvr32 that is killed or crashes half-way leaves. Its
// DllUnregisterServer deletes the class key.
#include <windows.h>

#include <olectl.h>

namespace {

constexpr wchar_t kClassKey[] = L"SOFTWARE\\Classes\\CLSID\\{4c7a2e91-5b3d-4f08-9e6a-d21b7c4f3a85}";

HMODULE Self() {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&Self), &module);
    return module;
}

}  // namespace

STDAPI DllRegisterServer() {
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(Self(), path, MAX_PATH);
    HKEY key = nullptr;
    if (length == 0 || RegCreateKeyExW(HKEY_LOCAL_MACHINE, kClassKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                                       nullptr) != ERROR_SUCCESS) {
        return E_FAIL;
    }
    RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path), (length + 1) * sizeof(wchar_t));
    RegCloseKey(key);
    TerminateProcess(GetCurrentProcess(), 0);
    return S_OK;
}

STDAPI DllUnregisterServer() {
    return RegDeleteTreeW(HKEY_LOCAL_MACHINE, kClassKey) == ERROR_SUCCESS ? S_OK : SELFREG_E_CLASS;
}
