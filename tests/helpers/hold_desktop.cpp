// hold_desktop.exe: keeps the prefix's default desktop in use until it is ended.
//
// Wine closes the default desktop one second after the last program on it has ended and starts
// it again (a new explorer.exe /desktop) for the next one; Windows keeps it for the whole session.
// Tests start one program after another, often about a second apart, and each start then races
// with the closing desktop. A held run starts this program with the prefix's server, so the
// desktop lives as long as the server does, as on Windows. A program that has a desktop is one
// of its users (no window is needed, and without a display Wine could make none); this one waits
// until the server ends it.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    if (GetDesktopWindow() == nullptr) {
        return 1;
    }
    Sleep(INFINITE);
    return 0;
}
