#include "install/registration_runner.h"

#include <windows.h>

#include <objbase.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/unique_handle.h"
#include "remove/registry_entry.h"
#include "tests/unit/test_support.h"

using namespace Vexa::Zephronix;

namespace {

std::filesystem::path TestsFolder() {
    wchar_t exe[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    return std::filesystem::path(exe).parent_path();  // <build>/tests
}

// The build's own 64-bit driver DLL and the test DLL whose entry points fail.
std::filesystem::path DriverDll() { return TestsFolder().parent_path() / L"payload" / L"zephronix_sdk_x64.dll"; }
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

TEST(Regsvr32Parameters, QuotesThePathAfterTheArguments) {
    EXPECT_EQ(RegisterArgs, L"/s");
    EXPECT_EQ(UnregisterArgs, L"/s /u");
    struct Case {
        std::wstring path;
        const std::wstring& args;
        std::wstring expected;
    };
    const std::vector<Case> cases = {
        {L"D:\\Tools\\1_3_11\\zephronix_sdk_x64.dll", RegisterArgs, L"/s \"D:\\Tools\\1_3_11\\zephronix_sdk_x64.dll\""},
        {L"D:\\Tools\\1_3_11\\zephronix_sdk_x64.dll", UnregisterArgs,
         L"/s /u \"D:\\Tools\\1_3_11\\zephronix_sdk_x64.dll\""},
        {L"C:\\Program Files\\Zephronix 1\\zephronix_sdk_x86.dll", UnregisterArgs,
         L"/s /u \"C:\\Program Files\\Zephronix 1\\zephronix_sdk_x86.dll\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Regsvr32Parameters(c.path, c.args), c.expected);
    }
}

// Runs the system's regsvr32 for real; the driver DLL writes and removes its 64-bit class key.
TEST(RunRegsvr32, TrueOnlyWhenTheToolAcceptedTheDll) {
    ASSERT_FALSE(ReadDefaultString(HKEY_LOCAL_MACHINE, kClassKey64)) << "the driver is registered in the test prefix";
    const ScopeGuard removeClass([] { RegDeleteTreeW(HKEY_LOCAL_MACHINE, kClassKey64); });

    ZmTest::TempDir dir;
    const std::filesystem::path spaced = dir.Path() / L"with space" / L"zephronix_sdk_x64.dll";
    std::filesystem::create_directories(spaced.parent_path());
    std::filesystem::copy_file(DriverDll(), spaced);
    const std::filesystem::path notADll = dir.Path() / L"not_a.dll";
    ZmTest::WriteBytes(notADll, "this is text, not a DLL");

    struct Case {
        const char* what;
        std::filesystem::path dll;
        const std::wstring& args;
        bool expected;
        std::optional<std::wstring> classPath;  // the class key's value afterwards
    };
    const std::vector<Case> cases = {
        {"build's driver DLL registers", DriverDll(), RegisterArgs, true, DriverDll().wstring()},
        {"path with a space registers", spaced, RegisterArgs, true, spaced.wstring()},
        {"driver DLL unregisters", spaced, UnregisterArgs, true, std::nullopt},
        {"missing file", dir.Path() / L"missing.dll", RegisterArgs, false, std::nullopt},
        {"missing file, unregister", dir.Path() / L"missing.dll", UnregisterArgs, false, std::nullopt},
        {"not a DLL", notADll, RegisterArgs, false, std::nullopt},
        {"refusing DLL", RefusingDll(), RegisterArgs, false, std::nullopt},
        {"refusing DLL, unregister", RefusingDll(), UnregisterArgs, false, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RunRegsvr32(c.dll.wstring(), c.args, Bitness::X64), c.expected) << c.what;
        EXPECT_EQ(ReadDefaultString(HKEY_LOCAL_MACHINE, kClassKey64), c.classPath) << c.what;
    }
}

// The test DLL holds regsvr32 inside DllRegisterServer while the event is not set, then succeeds.
TEST(RunRegsvr32, ToolStillRunningAtTheTimeLimitIsAFailure) {
    const UniqueHandle hold(CreateEventW(nullptr, TRUE, FALSE, L"zm_refusing_hold"));
    ASSERT_TRUE(hold.Valid());
    const ScopeGuard release([&hold] { SetEvent(hold.Get()); });
    EXPECT_FALSE(RunRegsvr32(RefusingDll().wstring(), RegisterArgs, Bitness::X64, 0));
}

TEST(ComStep, FirstInitializationArmsTheGuardWhichReleasesComAtTheEnd) {
    ZmTest::LogCapture log;
    bool initializedInside = false;
    bool releasedAfter = false;
    OnNewThread([&] {
        {
            ScopeGuard comGuard;
            InitializeComStep(comGuard);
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
// and the owner's initialization is left exactly as it was.
TEST(ComStep, ThreadWithComAlreadyInitializedGetsTheWarningAndNoRelease) {
    for (const DWORD ownerModel : {COINIT_APARTMENTTHREADED, COINIT_MULTITHREADED}) {
        ZmTest::LogCapture log;
        bool initializedInside = false;
        bool balanced = false;
        OnNewThread([&] {
            ASSERT_EQ(CoInitializeEx(nullptr, ownerModel), S_OK);
            {
                ScopeGuard comGuard;
                InitializeComStep(comGuard);
                LogFormatted(LogLevel::Info, "body\n");
            }
            initializedInside = !ComIsReleased();
            CoUninitialize();  // the owner's own release
            balanced = ComIsReleased();
        });
        EXPECT_TRUE(initializedInside) << ownerModel;
        EXPECT_TRUE(balanced) << ownerModel;
        EXPECT_EQ(log.Lines(),
                  (std::vector<std::string>{"Info: Initialize COM\n",
                                            "Warning: Failed to initialize COM. Let's keep this between me and you ;)",
                                            "Info: body\n"}))
            << ownerModel;
    }
}
