#pragma once

#include <windows.h>

namespace Vexa::Zephronix {

// The function NAME of MODULE, a system DLL that every process has loaded (kernel32.dll,
// ntdll.dll), as a FUNCTION pointer; nullptr when the system has none (an older Windows, Wine).
// Looked up rather than imported: the exe then starts where the function is missing, and needs no
// import library of ntdll.
template <typename Function>
Function SystemFunction(const wchar_t* module, const char* name) {
    const HMODULE loaded = GetModuleHandleW(module);
    const FARPROC found = loaded == nullptr ? nullptr : GetProcAddress(loaded, name);
    return reinterpret_cast<Function>(reinterpret_cast<void*>(found));
}

}  // namespace Vexa::Zephronix
