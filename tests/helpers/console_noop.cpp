// console_noop.exe: a GUI-subsystem program that opens a console the way the utility does
// (AllocConsole, then the three standard streams reopened on it), prints one line and ends.
#include <windows.h>

#include <cstdio>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    AllocConsole();
    FILE* stream = nullptr;
    freopen_s(&stream, "CONIN$", "r", stdin);
    freopen_s(&stream, "CONOUT$", "w+", stderr);
    freopen_s(&stream, "CONOUT$", "w+", stdout);
    std::printf("Info: Console logging enabled.\n");
    return 0;
}
