#include "app/console.h"

#include <windows.h>

#include <conio.h>

#include <cstdio>

namespace Vexa::Zephronix {

void OpenConsole() {
    AllocConsole();
    FILE* stream = nullptr;
    freopen_s(&stream, "CONIN$", "r", stdin);
    freopen_s(&stream, "CONOUT$", "w", stderr);
    freopen_s(&stream, "CONOUT$", "w", stdout);
}

void WaitForKey() { _getch(); }

}  // namespace Vexa::Zephronix
