// regsvr32_cycle.exe: registers and unregisters the two driver DLLs with the system's regsvr32,
// started from this one Windows process as the utility starts it; the benchmark's anchor for
// an install and an uninstall.
//   regsvr32_cycle X64_DLL X86_DLL
// Runs, one after the other and each waited for: register X64_DLL, register X86_DLL,
// unregister X64_DLL, unregister X86_DLL. The 64-bit regsvr32 comes from the system folder,
// the 32-bit one from the 32-bit system folder. Exits 1 when a run cannot start or ends with
// another exit code than 0.
#include <windows.h>

#include <array>
#include <cstdio>
#include <string>

#include "shared_with_driver/unique_resource.h"

namespace {

using Vexa::Zephronix::UniqueHandle;

using SystemFolderGetter = UINT(WINAPI*)(LPWSTR, UINT);

std::wstring Regsvr32In(SystemFolderGetter systemFolder) {
    std::array<wchar_t, MAX_PATH> folder{};
    const UINT length = systemFolder(folder.data(), static_cast<UINT>(folder.size()));
    if (length == 0 || length >= folder.size()) {
        return {};
    }
    return std::wstring(folder.data(), length) + L"\\regsvr32.exe";
}

// Runs one regsvr32 and waits for it; true when it ended with exit code 0.
bool RunRegsvr32(const std::wstring& program, const std::wstring& args, const std::wstring& dll) {
    std::wstring commandLine = L"\"" + program + L"\" " + args + L" \"" + dll + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started = {};
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &started)) {
        std::fwprintf(stderr, L"cannot start %ls: %lu\n", commandLine.c_str(), GetLastError());
        return false;
    }
    const UniqueHandle process(started.hProcess);
    const UniqueHandle thread(started.hThread);
    DWORD exitCode = 1;
    if (WaitForSingleObject(process.Get(), INFINITE) != WAIT_OBJECT_0 ||
        !GetExitCodeProcess(process.Get(), &exitCode)) {
        std::fwprintf(stderr, L"cannot wait for %ls: %lu\n", commandLine.c_str(), GetLastError());
        return false;
    }
    if (exitCode != 0) {
        std::fwprintf(stderr, L"%ls: exit code %lu\n", commandLine.c_str(), exitCode);
        return false;
    }
    return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        std::fwprintf(stderr, L"usage: regsvr32_cycle X64_DLL X86_DLL\n");
        return 2;
    }
    const std::wstring regsvr32x64 = Regsvr32In(GetSystemDirectoryW);
    const std::wstring regsvr32x86 = Regsvr32In(GetSystemWow64DirectoryW);
    if (regsvr32x64.empty() || regsvr32x86.empty()) {
        std::fwprintf(stderr, L"cannot find the system folders: %lu\n", GetLastError());
        return 1;
    }
    const std::wstring x64 = argv[1];
    const std::wstring x86 = argv[2];
    const bool done = RunRegsvr32(regsvr32x64, L"/s", x64) && RunRegsvr32(regsvr32x86, L"/s", x86) &&
                      RunRegsvr32(regsvr32x64, L"/s /u", x64) && RunRegsvr32(regsvr32x86, L"/s /u", x86);
    return done ? 0 : 1;
}
