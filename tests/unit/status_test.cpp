/*
 * Checks the single status line logged for a driver entry. No registered path gives Not installed,
 * and a path that exists, whether file or folder, gives Installed at. Any other path, including an
 * empty one, gives Not found at, and the path is always written in UTF-8.
 */
#include "app/status.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/text.h"
#include "tests/unit/test_support.h"

using namespace Vexa::Zephronix;

TEST(StatusReport, EntryStatusFollowsRegistrationAndWhatIsOnDisc) {
    ZmTest::TempDir dir;
    // The accented and CJK characters check that the logged path is the UTF-8 form of the wide
    // name.
    const std::wstring file = (dir.Path() / L"Z\u00e9phronix \u65e5\u672c.dll").wstring();
    const std::wstring folder = (dir.Path() / L"a folder").wstring();
    ZmTest::WriteBytes(file, "MZ");
    std::filesystem::create_directory(folder);
    const std::string label = "ZEPHRONIX 64bit DLL";

    struct Case {
        std::optional<std::wstring> path;
        std::string expected;
    };
    const auto utf8 = [](const std::wstring& path) { return WideToUtf8(path.c_str()); };
    const std::wstring missing = (dir.Path() / L"gone.dll").wstring();
    // Even its parent folder is absent, and it is still reported plainly as Not found at.
    const std::wstring missingFolder = (dir.Path() / L"no folder" / L"gone.dll").wstring();
    const Case cases[] = {
        {std::nullopt, "Info: Status: " + label + ": Not installed\n"},
        {file, "Info: Status: " + label + ": Installed at: " + utf8(file) + "\n"},
        {folder, "Info: Status: " + label + ": Installed at: " + utf8(folder) + "\n"},
        {missing, "Info: Status: " + label + ": Not found at: " + utf8(missing) + "\n"},
        {missingFolder, "Info: Status: " + label + ": Not found at: " + utf8(missingFolder) + "\n"},
        {std::wstring(), "Info: Status: " + label + ": Not found at: \n"},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh capture, so it must log exactly one line of its own.
        ZmTest::LogCapture log;
        ReportEntryStatus(c.path, label.c_str());
        EXPECT_EQ(log.Lines(), std::vector<std::string>{c.expected});
    }
}
