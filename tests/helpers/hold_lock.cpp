// hold_lock.exe: holds the utility's machine-wide lock until its standard input ends.
//   hold_lock           takes the lock as a second install running at the same time would
//   hold_lock foreign   makes the lock's object first, with a DACL that denies everyone, as a
//                       program without administrator rights could
//   hold_lock user      makes it first with the running user as its owner and the utility's own
//                       DACL, as a program without administrator rights could
// Prints "holding" once it holds it.
#include <windows.h>

#include <sddl.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "app/machine_lock.h"
#include "core/security_descriptor.h"
#include "shared_with_driver/unique_resource.h"

using namespace Vexa::Zephronix;

namespace {

void WaitForEndOfInput() {
    std::printf("holding\n");
    std::fflush(stdout);
    while (std::fgetc(stdin) != EOF) {
    }
}

// The running user's SID as text.
std::wstring RunningUser() {
    HANDLE token = nullptr;
    BYTE buffer[256] = {};
    DWORD size = 0;
    wchar_t* text = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return {};
    }
    const UniqueHandle owned(token);
    if (!GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size) ||
        !ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &text)) {
        return {};
    }
    const LocalMemory<wchar_t> freed(text);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    const bool foreign = argc == 2 && std::strcmp(argv[1], "foreign") == 0;
    if (foreign || (argc == 2 && std::strcmp(argv[1], "user") == 0)) {
        const SecurityDescriptor descriptor(foreign ? L"D:(D;;GA;;;WD)"
                                                    : (L"O:" + RunningUser() + L"D:P(A;;GA;;;SY)(A;;GA;;;BA)").c_str());
        SECURITY_ATTRIBUTES attributes = {sizeof attributes, descriptor.Get(), FALSE};
        const UniqueHandle mutex(CreateMutexW(&attributes, FALSE, MachineLock::kName));
        if (!descriptor.Valid() || !mutex.Valid() || GetLastError() == ERROR_ALREADY_EXISTS) {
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
