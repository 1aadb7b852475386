#include "app/console.h"

#include <windows.h>

#include <conio.h>

#include <cstdio>

namespace Vexa::Zephronix {

bool StandardOutputRedirected() {
    const DWORD type = GetFileType(GetStdHandle(STD_OUTPUT_HANDLE));
    return type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE;
}

void OpenConsole() {
    AllocConsole();
    FILE* stream = nullptr;
    freopen_s(&stream, "CONIN$", "r", stdin);
    // Output opened for reading too: the console functions (GetConsoleMode) refuse a
    // write-only console handle, and the sinks ask them whether they write to a console.
    freopen_s(&stream, "CONOUT$", "w+", stderr);
    freopen_s(&stream, "CONOUT$", "w+", stdout);
}

void WaitForKey() { _getch(); }

}  // namespace Vexa::Zephronix
