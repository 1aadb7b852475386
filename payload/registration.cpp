// Self-registration: the class key under HKLM\SOFTWARE\Classes\CLSID with the DLL's path.
// No WOW64 access flag is given, so the 32-bit build, loaded by a 32-bit process, writes the
// WOW6432Node view through the system's registry redirection, and each architecture's DLL
// registers (and unregisters) its own view only.
#include <olectl.h>
#include <windows.h>

#include <new>
#include <string>

#include "driver_ids.h"
#include "module.h"
#include "shared_with_driver/grow_buffer.h"
#include "shared_with_driver/unique_resource.h"

namespace {

std::wstring ClassKeyPath() {
    return std::wstring(L"SOFTWARE\\Classes\\CLSID\\") + Vexa::Zephronix::Driver::kClsidEffectDriverText;
}

// Full path of this DLL; an empty string (with the last error set) on failure.
std::wstring OwnPath() {
    return Vexa::Zephronix::GrowText([](wchar_t* buffer, DWORD capacity) {
               return GetModuleFileNameW(Vexa::Zephronix::Driver::Module::Handle(), buffer, capacity);
           })
        .value_or(std::wstring());
}

LSTATUS SetString(HKEY key, const wchar_t* name, const std::wstring& value) {
    // REG_SZ data is stored with its terminating NUL.
    const auto bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), bytes);
}

LSTATUS CreateKey(HKEY parent, const std::wstring& subKey, Vexa::Zephronix::RegistryKey& key) {
    return RegCreateKeyExW(parent, subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                           KEY_SET_VALUE | KEY_CREATE_SUB_KEY, nullptr, key.Receive(), nullptr);
}

LSTATUS WriteClassKey(const std::wstring& path) {
    Vexa::Zephronix::RegistryKey classKey;
    LSTATUS status = CreateKey(HKEY_LOCAL_MACHINE, ClassKeyPath(), classKey);
    if (status == ERROR_SUCCESS) {
        status = SetString(classKey.Get(), nullptr, path);
    }
    Vexa::Zephronix::RegistryKey serverKey;
    if (status == ERROR_SUCCESS) {
        status = CreateKey(classKey.Get(), L"InprocServer32", serverKey);
    }
    if (status == ERROR_SUCCESS) {
        status = SetString(serverKey.Get(), nullptr, path);
    }
    if (status == ERROR_SUCCESS) {
        status = SetString(serverKey.Get(), L"ThreadingModel", L"Both");
    }
    return status;
}

}  // namespace

STDAPI DllRegisterServer() {
    try {
        const std::wstring path = OwnPath();
        if (path.empty()) {
            const DWORD error = GetLastError();
            return error != ERROR_SUCCESS ? HRESULT_FROM_WIN32(error) : E_FAIL;
        }
        const LSTATUS status = WriteClassKey(path);
        if (status != ERROR_SUCCESS) {
            // Leave no half-written class behind.
            RegDeleteTreeW(HKEY_LOCAL_MACHINE, ClassKeyPath().c_str());
            return HRESULT_FROM_WIN32(status);
        }
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

STDAPI DllUnregisterServer() {
    try {
        const LSTATUS status = RegDeleteTreeW(HKEY_LOCAL_MACHINE, ClassKeyPath().c_str());
        if (status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND) {
            return S_OK;
        }
        return HRESULT_FROM_WIN32(status);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}
