#pragma once

#include <windows.h>

namespace Vexa::Zephronix {

// The address of NAME in the system DLL LIBRARY (loaded from System32 only, or the one that the
// process has loaded already, such as ntdll.dll), or nullptr when it cannot be had (an older
// Windows, Wine). Looked up rather than imported: the exe then starts where the function is
// missing, needs no import library of ntdll, and only the runs that call such a function load its
// DLL; a DLL that the exe imports is loaded, with everything it imports in turn, by every run
// before WinMain, whatever the run needs. A DLL loaded here stays for the rest of the process, as
// an imported one does, so the address stays good.
FARPROC SystemProcedure(const wchar_t* library, const char* name);

// SystemProcedure as a function of type FUNCTION (such as decltype(&SHGetKnownFolderPath)).
template <typename Function>
Function SystemFunction(const wchar_t* library, const char* name) {
    // Through the type that stands for any function, which the compilers accept as a cast of a
    // function's address to another function's type.
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(SystemProcedure(library, name)));
}

}  // namespace Vexa::Zephronix
