#include "registration/registration_runner.h"

#include <windows.h>

#include <objbase.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/equal_ignoring_case.h"
#include "registration/class_key.h"
#include "shared_with_driver/unique_resource.h"
#include "tests/unit/driver_registration.h"
#include "tests/unit/test_support.h"

using namespace Vexa::Zephronix;

namespace {

std::filesystem::path TestsFolder() {
    wchar_t exe[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    return std::filesystem::path(exe).parent_path();  // <build>/tests
}

// The build's own driver DLLs and the test DLL whose entry points fail.
std::filesystem::path DriverDll() { return TestsFolder().parent_path() / L"payload" / L"zephronix_sdk_x64.dll"; }
std::filesystem::path DriverDll32() {
    return TestsFolder().parent_path() / L"x86" / L"payload" / L"zephronix_sdk_x86.dll";
}
std::filesystem::path RefusingDll() { return TestsFolder() / L"helpers" / L"zm_refusing.dll"; }

// COM state belongs to a thread: each case gets a fresh one.
void OnNewThread(const std::function<void()>& body) { std::thread(body).join(); }

// True when this thread holds no COM initialization (a new one then reports S_OK).
bool ComIsReleased() {
    const HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    if (SUCCEEDED(result)) {
        CoUninitialize();
    }
    return result == S_OK;
}

}  // namespace

TEST(Regsvr32CommandLine, QuotesTheToolThenTheArgumentsThenTheQuotedPath) {
    EXPECT_EQ(RegisterArgs, L"/s");
    EXPECT_EQ(UnregisterArgs, L"/s /u");
    struct Case {
        std::wstring tool;
        std::wstring path;
        const std::wstring& args;
        std::wstring expected;
    };
    const std::vector<Case> cases = {
        {L"C:\\Windows\\system32\\regsvr32.exe", L"D:\\Tools\\1_3_11\\zephronix_sdk_x64.dll", RegisterArgs,
         L"\"C:\\Windows\\system32\\regsvr32.exe\" /s \"D:\\Tools\\1_3_11\\zephronix_sdk_x64.dll\""},
        {L"C:\\Windows\\system32\\regsvr32.exe", L"D:\\Tools\\1_3_11\\zephronix_sdk_x64.dll", UnregisterArgs,
         L"\"C:\\Windows\\system32\\regsvr32.exe\" /s /u \"D:\\Tools\\1_3_11\\zephronix_sdk_x64.dll\""},
        {L"C:\\My Windows\\SysWOW64\\regsvr32.exe", L"C:\\Program Files\\Zephronix 1\\zephronix_sdk_x86.dll",
         UnregisterArgs,
         L"\"C:\\My Windows\\SysWOW64\\regsvr32.exe\" /s /u \"C:\\Program Files\\Zephronix 1\\zephronix_sdk_x86.dll\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Regsvr32CommandLine(c.tool, c.path, c.args), c.expected);
    }
}

// The x64 DLL goes to the system folder's tool, the x86 DLL to the 32-bit system folder's.
TEST(Regsvr32Folder, IsTheSystemFolderOfEachBitnessAndHoldsTheTool) {
    const std::pair<Bitness, const wchar_t*> cases[] = {{Bitness::X64, L"system32"}, {Bitness::X86, L"syswow64"}};
    for (const auto& [bitness, name] : cases) {
        const std::filesystem::path folder = Regsvr32Folder(bitness);
        EXPECT_TRUE(folder.is_absolute()) << folder;
        EXPECT_TRUE(EqualIgnoringCase(folder.filename().wstring(), name)) << folder;
        EXPECT_TRUE(std::filesystem::is_regular_file(folder / L"regsvr32.exe")) << folder;
    }
}

// Runs the system's regsvr32 of each bitness for real; the driver DLLs write and remove their
// class keys, the 64-bit one in the 64-bit view, the 32-bit one in the 32-bit view.
TEST(RunRegsvr32, TrueOnlyWhenTheToolAcceptedTheDll) {
    ASSERT_TRUE(ZmTest::DriverNotRegistered()) << "the driver is registered in the test prefix";
    const ZmTest::ClassKeysRemovedAtEnd removeClasses;

    ZmTest::TempDir dir;
    const std::filesystem::path spaced = dir.Path() / L"with space" / L"zephronix_sdk_x64.dll";
    const std::filesystem::path spaced32 = dir.Path() / L"with space" / L"zephronix_sdk_x86.dll";
    std::filesystem::create_directories(spaced.parent_path());
    std::filesystem::copy_file(DriverDll(), spaced);
    std::filesystem::copy_file(DriverDll32(), spaced32);
    const std::filesystem::path notADll = dir.Path() / L"not_a.dll";
    ZmTest::WriteBytes(notADll, "this is text, not a DLL");

    using Classes = std::pair<std::optional<std::wstring>, std::optional<std::wstring>>;  // 64-bit, 32-bit
    struct Case {
        const char* what;
        std::filesystem::path dll;
        const std::wstring& args;
        Bitness bitness;
        bool expected;
        Classes classPaths;  // the class keys' values afterwards
    };
    const std::vector<Case> cases = {
        {"build's driver DLL registers", DriverDll(), RegisterArgs, Bitness::X64, true, {DriverDll().wstring(), {}}},
        {"path with a space registers", spaced, RegisterArgs, Bitness::X64, true, {spaced.wstring(), {}}},
        {"32-bit driver DLL registers",
         spaced32,
         RegisterArgs,
         Bitness::X86,
         true,
         {spaced.wstring(), spaced32.wstring()}},
        {"driver DLL unregisters", spaced, UnregisterArgs, Bitness::X64, true, {{}, spaced32.wstring()}},
        {"32-bit driver DLL unregisters", spaced32, UnregisterArgs, Bitness::X86, true, {}},
        {"missing file", dir.Path() / L"missing.dll", RegisterArgs, Bitness::X64, false, {}},
        {"missing file, unregister", dir.Path() / L"missing.dll", UnregisterArgs, Bitness::X86, false, {}},
        {"not a DLL", notADll, RegisterArgs, Bitness::X86, false, {}},
        {"refusing DLL", RefusingDll(), RegisterArgs, Bitness::X64, false, {}},
        {"refusing DLL, unregister", RefusingDll(), UnregisterArgs, Bitness::X64, false, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ZmTest::RunRegsvr32(c.dll.wstring(), c.args, c.bitness).HasValue(), c.expected) << c.what;
        EXPECT_EQ(Classes(RegisteredPath(Bitness::X64), RegisteredPath(Bitness::X86)), c.classPaths) << c.what;
        for (const Bitness bitness : {Bitness::X64, Bitness::X86}) {
            const ClassKeyValues values = ReadClassKey(bitness);
            EXPECT_EQ(values.inprocServer, values.server) << c.what << ": InprocServer32 names the same file";
        }
    }
}

namespace {

// How many processes of that name run now.
int RunningProcesses(const wchar_t* name) {
    const UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    int found = 0;
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.Get(), &entry); more; more = Process32NextW(snapshot.Get(), &entry)) {
        found += _wcsicmp(entry.szExeFile, name) == 0 ? 1 : 0;
    }
    return found;
}

}  // namespace

// The test DLL holds regsvr32 inside DllRegisterServer while the event is not set, then succeeds.
// A tool that overruns is a failure, and it is ended before the call returns: nothing of it goes
// on to register the DLL behind the caller's back.
TEST(RunRegsvr32, ToolStillRunningAtTheTimeLimitIsEndedAndAFailure) {
    const UniqueHandle hold(CreateEventW(nullptr, TRUE, FALSE, L"zm_refusing_hold"));
    ASSERT_TRUE(hold.Valid());
    const ScopeGuard release([&hold] { SetEvent(hold.Get()); });
    const Expected<void> ran = ZmTest::RunRegsvr32(RefusingDll().wstring(), RegisterArgs, Bitness::X64, 500);
    ASSERT_TRUE(ran.HasError());
    EXPECT_EQ(ran.GetError().code, static_cast<unsigned long>(WAIT_TIMEOUT));
    EXPECT_EQ(RunningProcesses(L"regsvr32.exe"), 0);
}

// A run goes on by itself once started: the test DLL holds one regsvr32 inside DllRegisterServer
// while each build's driver DLL is registered and unregistered beside it, whose results are taken
// first; the held one's result is taken when the hold is let go.
TEST(Regsvr32Run, RunsSideBySideAndEachResultIsTakenWhenAsked) {
    ASSERT_TRUE(ZmTest::DriverNotRegistered()) << "the driver is registered in the test prefix";
    const ZmTest::ClassKeysRemovedAtEnd removeClasses;
    const UniqueHandle hold(CreateEventW(nullptr, TRUE, FALSE, L"zm_refusing_hold"));
    ASSERT_TRUE(hold.Valid());
    const ScopeGuard release([&hold] { SetEvent(hold.Get()); });
    Expected<Regsvr32Run> held = Regsvr32Run::Start(RefusingDll().wstring(), RegisterArgs, Bitness::X64);
    ASSERT_TRUE(held.HasValue());

    for (const std::wstring* args : {&RegisterArgs, &UnregisterArgs}) {
        std::vector<Expected<Regsvr32Run>> runs =
            StartRegsvr32Runs({{DriverDll().wstring(), Bitness::X64}, {DriverDll32().wstring(), Bitness::X86}}, *args);
        ASSERT_EQ(runs.size(), 2u);
        for (Expected<Regsvr32Run>& run : runs) {
            ASSERT_TRUE(run.HasValue());
            EXPECT_TRUE(run.GetValue().Wait().HasValue());
        }
        const bool registered = args == &RegisterArgs;
        EXPECT_EQ(RegisteredPath(Bitness::X64), registered ? std::optional(DriverDll().wstring()) : std::nullopt);
        EXPECT_EQ(RegisteredPath(Bitness::X86), registered ? std::optional(DriverDll32().wstring()) : std::nullopt);
    }
    SetEvent(hold.Get());
    EXPECT_TRUE(held.GetValue().Wait().HasValue());
}

// A caller that gives up on a run (it failed elsewhere, or threw) leaves nothing of it running:
// the run is ended, and waited for, when it goes.
TEST(Regsvr32Run, ARunThatGoesWhileTheToolRunsEndsIt) {
    const UniqueHandle hold(CreateEventW(nullptr, TRUE, FALSE, L"zm_refusing_hold"));
    ASSERT_TRUE(hold.Valid());
    const ScopeGuard release([&hold] { SetEvent(hold.Get()); });
    {
        Expected<Regsvr32Run> held = Regsvr32Run::Start(RefusingDll().wstring(), RegisterArgs, Bitness::X64);
        ASSERT_TRUE(held.HasValue());
        EXPECT_EQ(RunningProcesses(L"regsvr32.exe"), 1);
    }
    EXPECT_EQ(RunningProcesses(L"regsvr32.exe"), 0);
}

TEST(ComStep, FirstInitializationArmsTheGuardWhichReleasesComAtTheEnd) {
    ZmTest::LogCapture log;
    bool initializedInside = false;
    bool releasedAfter = false;
    OnNewThread([&] {
        {
            ScopeGuard comGuard;
            EXPECT_TRUE(InitializeComStep(comGuard).HasValue());
            initializedInside = !ComIsReleased();
            LogFormatted(LogLevel::Info, "body\n");
        }
        releasedAfter = ComIsReleased();
    });
    EXPECT_TRUE(initializedInside);
    EXPECT_TRUE(releasedAfter);
    EXPECT_EQ(log.Lines(),
              (std::vector<std::string>{"Info: Initialize COM\n", "Info: body\n", "Info: Uninitialize COM\n"}));
}

// A thread whose owner initialized COM already (same or other apartment): a warning, no guard,
// and the owner's initialization is left exactly as it was. The other apartment is a failure of
// CoInitializeEx, whose HRESULT the warning ends with. The warning is the caller's to report: the
// step logs only its own line.
TEST(ComStep, ThreadWithComAlreadyInitializedGetsTheWarningAndNoRelease) {
    for (const DWORD ownerModel : {COINIT_APARTMENTTHREADED, COINIT_MULTITHREADED}) {
        ZmTest::LogCapture log;
        bool initializedInside = false;
        bool balanced = false;
        std::optional<Error> warning;
        OnNewThread([&] {
            ASSERT_EQ(CoInitializeEx(nullptr, ownerModel), S_OK);
            {
                ScopeGuard comGuard;
                const Expected<void> initialized = InitializeComStep(comGuard);
                if (initialized.HasError()) {
                    warning = initialized.GetError();
                }
                LogFormatted(LogLevel::Info, "body\n");
            }
            initializedInside = !ComIsReleased();
            CoUninitialize();  // the owner's own release
            balanced = ComIsReleased();
        });
        EXPECT_TRUE(initializedInside) << ownerModel;
        EXPECT_TRUE(balanced) << ownerModel;
        EXPECT_EQ(log.Lines(), (std::vector<std::string>{"Info: Initialize COM\n", "Info: body\n"})) << ownerModel;
        ASSERT_TRUE(warning.has_value()) << ownerModel;
        EXPECT_EQ(warning->severity, Severity::Warning) << ownerModel;
        const std::string text = "Failed to initialize COM. Let's keep this between me and you ;)";
        if (ownerModel == COINIT_APARTMENTTHREADED) {
            EXPECT_EQ(warning->Line(), text);
        } else {
            EXPECT_EQ(warning->Line().rfind(text + " (", 0), 0u) << warning->Line();
            EXPECT_TRUE(warning->Line().ends_with("0x80010106)")) << warning->Line();  // RPC_E_CHANGED_MODE
        }
    }
}
