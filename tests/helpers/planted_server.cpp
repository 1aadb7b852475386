// zm_planted_server_<arch>.dll: stands for a DLL that somebody without administrator rights put where
// the driver's DLL belongs. Whenever one of its registration entry points runs, it writes the
// file "planted-ran.txt" next to itself and reports success, so a test sees that it was run.
#include <windows.h>

#include <olectl.h>

#include <string>

namespace {

HMODULE self = nullptr;

HRESULT Mark() {
    std::wstring path(MAX_PATH, L'\0');
    const DWORD length = GetModuleFileNameW(self, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0 || length >= path.size()) {
        return E_FAIL;
    }
    path.resize(length);
    path = path.substr(0, path.find_last_of(L'\\') + 1) + L"planted-ran.txt";
    const HANDLE mark =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (mark != INVALID_HANDLE_VALUE) {
        CloseHandle(mark);
    }
    return S_OK;
}

}  // namespace

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        self = instance;
    }
    return TRUE;
}

STDAPI DllRegisterServer() { return Mark(); }

STDAPI DllUnregisterServer() { return Mark(); }
