// hold_lock.exe: holds the utility's machine-wide lock until its standard input ends.
//   hold_lock           takes the lock as a second install running at the same time would
//   hold_lock foreign   makes the lock's object first, with a DACL that denies everyone, as a
//                       program without administrator rights could
// Prints "holding" once it holds it.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "core/machine_lock.h"
#include "core/security_descriptor.h"

using namespace Vexa::Zephronix;

namespace {

void WaitForEndOfInput() {
    std::printf("holding\n");
    std::fflush(stdout);
    while (std::fgetc(stdin) != EOF) {
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "foreign") == 0) {
        const SecurityDescriptor denyEveryone(L"D:(D;;GA;;;WD)");
        SECURITY_ATTRIBUTES attributes = {sizeof attributes, denyEveryone.Get(), FALSE};
        const UniqueHandle mutex(CreateMutexW(&attributes, FALSE, MachineLock::kName));
        if (!denyEveryone.Valid() || !mutex.Valid() || GetLastError() == ERROR_ALREADY_EXISTS) {
            std::printf("cannot create: %lu\n", GetLastError());
            return 1;
        }
        WaitForEndOfInput();
        return 0;
    }
    const MachineLock lock;
    if (lock.GetState() != MachineLock::State::Held) {
        std::printf("cannot take: state %d\n", static_cast<int>(lock.GetState()));
        return 1;
    }
    WaitForEndOfInput();
    return 0;
}
