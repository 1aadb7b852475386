/*
 * Tests the uninstall inside the unit-test process. It covers a thread with COM already
 * initialized, deciding which registered values name our DLL, and a class key that cannot be read
 * failing the run while leaving that build's key and file in place. The two uninstall runs each
 * use a thread of their own, and the log is collected through LogCapture and the errors through
 * the run's result.
 */
#include "remove/uninstall.h"

#include <windows.h>

#include <objbase.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/operation_run.h"
#include "core/payload.h"
#include "core/scope_guard.h"
#include "core/text.h"
#include "listed/path_of_ours.h"
#include "registration/class_key.h"
#include "registration/registration_runner.h"
#include "tests/unit/driver_registration.h"
#include "tests/unit/test_seams.h"
#include "tests/unit/test_support.h"

using namespace Vexa::Zephronix;

// The end-to-end tests cover the uninstall on a thread of its own; here the thread's owner has
// initialized COM already, which the utility's own entry point never does.
TEST(Uninstall, ThreadWithComAlreadyInitializedWarnsAndDoesNotReleaseCom) {
    // Both checks need a clean test prefix: with a registered driver the run would remove it, and
    // the expected log lines would differ.
    ASSERT_FALSE(RegisteredPath(Bitness::X86)) << "the driver is registered in the test prefix";
    ASSERT_FALSE(RegisteredPath(Bitness::X64)) << "the driver is registered in the test prefix";
    ZmTest::LogCapture log;
    bool succeeded = false;
    bool stillInitialized = false;
    std::thread([&] {
        // This thread owns the COM initialization, so the uninstall's own attempt finds COM
        // already initialized, which it logs as the warning expected below.
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
        std::vector<std::wstring> inUse;
        succeeded = Uninstall(inUse, LogFailure).HasValue();
        // S_FALSE here shows COM is still initialized after the run. The two CoUninitialize calls
        // balance this probe and the first initialization.
        stillInitialized = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED) == S_FALSE;
        CoUninitialize();
        CoUninitialize();
    }).join();
    EXPECT_TRUE(succeeded);
    EXPECT_TRUE(stillInitialized);
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{
                               "Info: Starting uninstall\n",
                               "Info: Initialize COM\n",
                               "Warning: Failed to initialize COM. Let's keep this between me and you ;)\n",
                               "Info: Found: ZEPHRONIX 32bit DLL not installed.\n",
                               "Info: Found: ZEPHRONIX 64bit DLL not installed.\n",
                               "Info: RemoveParentFolder(): No files to check.\n",
                               "Info: Exiting uninstall\n",
                           }));
}

TEST(Uninstall, OnlyDrivePathsNamedAfterTheDllAreOursAsWindowsOpensThem) {
    const wchar_t* const dll = L"zephronix_sdk_x64.dll";
    const struct {
        const wchar_t* value;
        const wchar_t* path;  // the file it names; nullptr: not ours
    } cases[] = {
        {L"C:\\Drivers\\1_3_11\\zephronix_sdk_x64.dll", L"C:\\Drivers\\1_3_11\\zephronix_sdk_x64.dll"},
        {L"C:\\Drivers\\ZEPHRONIX_SDK_X64.DLL", L"C:\\Drivers\\ZEPHRONIX_SDK_X64.DLL"},
        {L"C:\\Drivers\\zephronix_sdk_x64.dll ", L"C:\\Drivers\\zephronix_sdk_x64.dll"},
        {L"C:\\Drivers\\zephronix_sdk_x64.dll. .", L"C:\\Drivers\\zephronix_sdk_x64.dll"},
        {L"C:\\Drivers\\other\\..\\1_3_11\\.\\zephronix_sdk_x64.dll", L"C:\\Drivers\\1_3_11\\zephronix_sdk_x64.dll"},
        {L"c:\\Drivers\\zephronix_sdk_x64.dll", L"c:\\Drivers\\zephronix_sdk_x64.dll"},
        {L"c:/Drivers/zephronix_sdk_x64.dll", nullptr},
        {L"\u00C9:\\Drivers\\zephronix_sdk_x64.dll", nullptr},
        {L"\\\\server\\share\\zephronix_sdk_x64.dll", nullptr},
        {L"\\\\?\\C:\\Drivers\\zephronix_sdk_x64.dll", nullptr},
        {L"\\\\.\\C:\\Drivers\\zephronix_sdk_x64.dll", nullptr},
        {L"//server/share/zephronix_sdk_x64.dll", nullptr},
        {L"zephronix_sdk_x64.dll", nullptr},
        {L"Drivers\\zephronix_sdk_x64.dll", nullptr},
        {L"C:zephronix_sdk_x64.dll", nullptr},
        {L"\\Drivers\\zephronix_sdk_x64.dll", nullptr},
        {L"C:\\Drivers\\zephronix_sdk_x86.dll", nullptr},
        {L"C:\\Windows\\System32\\kernel32.dll", nullptr},
        {L"C:\\Drivers\\zephronix_sdk_x64.dll.bak", nullptr},
        {L"C:\\Drivers\\zephronix_sdk_x64.dll\\..\\kernel32.dll", nullptr},
    };
    for (const auto& c : cases) {
        // A value is ours only as an absolute drive path whose final name equals the DLL, ignoring
        // case, after trailing spaces and dots are trimmed and . and .. are resolved. The path
        // returned is that resolved form, keeping the drive letter's case. UNC, device, relative,
        // drive-relative, root-relative and forward-slash forms are refused, as are other names
        // and names that a later .. leaves.
        const auto path = PathOfOurs(c.value, dll);
        if (c.path == nullptr) {
            EXPECT_FALSE(path.has_value()) << WideToUtf8(c.value);
        } else {
            EXPECT_EQ(path.value_or(L"(none)"), c.path) << WideToUtf8(c.value);
        }
    }
}

// Wine enforces no registry DACL, so the class key that cannot be read comes from the class-key
// module's seam. The run fails with Windows' reason, which it hands to its caller to log, and
// nothing of that build is touched: its key stays, and its DLL beside the other one is not taken
// for a leftover of a stopped run.
TEST(Uninstall, AClassKeyThatCannotBeReadFailsTheRunAndLeavesItsBuildAlone) {
    ASSERT_TRUE(ZmTest::DriverNotRegistered()) << "the driver is registered in the test prefix";
    const ZmTest::ClassKeysRemovedAtEnd removeClasses;
    ZmTest::TempDir dir;
    std::filesystem::path dlls[2];
    // Both builds are taken from the program's own resources, written into one folder and
    // registered, so the two DLLs lie side by side; dlls[0] is x64 and dlls[1] is x86.
    for (const Bitness bitness : {Bitness::X64, Bitness::X86}) {
        const PayloadFile& payload = PayloadOf(bitness);
        auto bytes = LoadResourceBytes(payload.name, payload.type);
        ASSERT_TRUE(bytes.HasValue());
        const std::filesystem::path dll = dir.Path() / payload.name;
        ZmTest::WriteBytes(dll, std::string(bytes.GetValue().begin(), bytes.GetValue().end()));
        ASSERT_TRUE(ZmTest::RunRegsvr32(dll.wstring(), RegisterArgs, bitness).HasValue());
        dlls[bitness == Bitness::X64 ? 0 : 1] = dll;
    }

    ZmTest::LogCapture log;
    std::vector<Error> failures;
    {
        // The inner scope ends the injected failure right after the run, so the later
        // RegisteredPath check reads the real key.
        const ZmTest::ClassKeyFailure unreadable(Bitness::X86, ERROR_ACCESS_DENIED);
        std::thread([&failures] {
            std::vector<std::wstring> inUse;
            failures = Uninstall(inUse, LogFailure).Errors();
        }).join();
    }

    const std::string unreadable = "Unable to read the class key " + WideToUtf8(ClassKeyName(Bitness::X86));
    // Other errors may come back as well; only the one naming the x86 class key is checked, by its
    // message, code and severity.
    const auto failure = std::find_if(failures.begin(), failures.end(),
                                      [&unreadable](const Error& error) { return error.message == unreadable; });
    ASSERT_NE(failure, failures.end());
    EXPECT_EQ(failure->code, static_cast<unsigned long>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(failure->severity, Severity::Error);
    // The uninstall hands its failures back to the caller rather than logging them, so no line it
    // logged may start with "Error: ".
    for (const std::string& line : log.Lines()) {
        EXPECT_NE(line.rfind("Error: ", 0), 0u) << "logged by the uninstall itself: " << line;
    }
    EXPECT_FALSE(std::filesystem::exists(dlls[0])) << "the readable build is removed";
    // The x86 DLL stays and is still registered, because its unreadable key kept the run from
    // touching it or counting it as a leftover.
    EXPECT_TRUE(std::filesystem::exists(dlls[1])) << "the registered DLL was deleted as a leftover";
    EXPECT_EQ(RegisteredPath(Bitness::X86), dlls[1].wstring());
}
