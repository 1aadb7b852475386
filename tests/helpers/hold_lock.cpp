// hold_lock.exe: holds the utility's machine-wide lock, as a second install running at the same
// time would, until its standard input ends.
//   hold_lock          prints "holding" once the lock is held
#include <windows.h>

#include <cstdio>

int main() {
    HANDLE mutex = CreateMutexW(nullptr, FALSE, L"Global\\zephronix_manager");
    if (mutex == nullptr) {
        std::printf("cannot create: %lu\n", GetLastError());
        return 1;
    }
    const DWORD waited = WaitForSingleObject(mutex, 10000);
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        std::printf("cannot take: %lu\n", waited);
        return 1;
    }
    std::printf("holding\n");
    std::fflush(stdout);
    while (std::fgetc(stdin) != EOF) {
    }
    ReleaseMutex(mutex);
    CloseHandle(mutex);
    return 0;
}
