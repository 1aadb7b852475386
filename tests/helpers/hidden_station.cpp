// hidden_station.exe: runs a command line the way a service or a program in session 0 is run: in
// a window station that nobody sees (one made here, without WSF_VISIBLE), with no console and no
// standard handles, and in a job of its own, then prints how it went.
//   hidden_station [--visible] "COMMAND LINE"
// --visible runs the child on this program's own desktop instead. Prints "processes: N", the
// processes that ran in the job (the child, and a console host when the child opened a console),
// then "exit code: N", or "timed out" when the child did not end within 30 s (it is then ended).
#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>
#include <type_traits>

#include "core/scope_guard.h"
#include "shared_with_driver/unique_resource.h"

using Vexa::Zephronix::ScopeGuard;
using Vexa::Zephronix::UniqueHandle;

namespace {

constexpr DWORD kTimeoutMs = 30000;

struct StationCloser {
    void operator()(HWINSTA station) const { CloseWindowStation(station); }
};
struct DesktopCloser {
    void operator()(HDESK desktop) const { CloseDesktop(desktop); }
};
using Station = std::unique_ptr<std::remove_pointer_t<HWINSTA>, StationCloser>;
using Desktop = std::unique_ptr<std::remove_pointer_t<HDESK>, DesktopCloser>;

int Fail(const char* step) {
    std::printf("%s failed: %lu\n", step, GetLastError());
    return 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const bool visible = argc == 3 && std::wstring(argv[1]) == L"--visible";
    if (argc != 2 && !visible) {
        std::fprintf(stderr, "usage: hidden_station [--visible] \"COMMAND LINE\"\n");
        return 2;
    }
    std::wstring commandLine = argv[argc - 1];

    // The station lives as long as a handle to it is open: until the child has ended.
    const std::wstring stationName = L"zm_hidden_" + std::to_wstring(GetCurrentProcessId());
    Station station;
    Desktop desktop;
    std::wstring desktopName = stationName + L"\\Default";
    if (!visible) {
        station.reset(CreateWindowStationW(stationName.c_str(), 0, WINSTA_ALL_ACCESS, nullptr));
        if (!station) {
            return Fail("CreateWindowStation");
        }
        // A desktop is made in the process's current window station.
        const HWINSTA own = GetProcessWindowStation();
        if (!SetProcessWindowStation(station.get())) {
            return Fail("SetProcessWindowStation");
        }
        const ScopeGuard restore([own] { SetProcessWindowStation(own); });
        desktop.reset(CreateDesktopW(L"Default", nullptr, nullptr, 0, GENERIC_ALL, nullptr));
        if (!desktop) {
            return Fail("CreateDesktop");
        }
    }

    const UniqueHandle job(CreateJobObjectW(nullptr, nullptr));
    if (!job.Valid()) {
        return Fail("CreateJobObject");
    }
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.lpDesktop = visible ? nullptr : desktopName.data();
    startup.dwFlags = STARTF_USESTDHANDLES;  // all three null: no standard handles
    PROCESS_INFORMATION info = {};
    // Detached, as a service's child is: no console to share, so a console that the child opens
    // is one of its own, with a console host that ends up in the job. (Sharing this program's
    // console, the child could open none, and under Wine its key wait would return at once.)
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED | DETACHED_PROCESS,
                        nullptr, nullptr, &startup, &info)) {
        return Fail("CreateProcess");
    }
    const UniqueHandle process(info.hProcess);
    const UniqueHandle thread(info.hThread);
    if (!AssignProcessToJobObject(job.Get(), process.Get())) {
        TerminateProcess(process.Get(), 1);
        return Fail("AssignProcessToJobObject");
    }
    ResumeThread(thread.Get());

    const bool ended = WaitForSingleObject(process.Get(), kTimeoutMs) == WAIT_OBJECT_0;
    if (!ended) {
        TerminateJobObject(job.Get(), 1);
    }
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting = {};
    if (!QueryInformationJobObject(job.Get(), JobObjectBasicAccountingInformation, &accounting, sizeof accounting,
                                   nullptr)) {
        return Fail("QueryInformationJobObject");
    }
    std::printf("processes: %lu\n", accounting.TotalProcesses);
    if (!ended) {
        std::printf("timed out\n");
        return 0;
    }
    DWORD code = 0;
    GetExitCodeProcess(process.Get(), &code);
    std::printf("exit code: %ld\n", static_cast<long>(code));
    return 0;
}
