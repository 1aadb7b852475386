/*
 * Tests the transient-folder checks and the recommended install path. It covers which listed
 * folder, if any, holds a given path, the folders listed for this system, and the --path option
 * naming the Program Files folder.
 */
#include "install/transient_folder.h"

#include <windows.h>

#include <gtest/gtest.h>
#include <knownfolders.h>

#include <string>
#include <vector>

#include "core/known_folders.h"
#include "core/temporary_folder.h"
#include "core/text.h"
#include "install/recommended_path.h"

using namespace Vexa::Zephronix;

TEST(TransientFolder, HoldingFolderComparesWholeNamesAsWindowsOpensThem) {
    // The first entry ends in a separator and the second does not, so matching must not depend on
    // a trailing backslash.
    const std::vector<std::wstring> folders = {L"C:\\Windows\\Temp\\", L"C:\\Windows\\IMECache"};
    const std::vector<std::pair<std::wstring, std::wstring>> cases = {
        {L"C:\\Windows\\Temp", L"C:\\Windows\\Temp\\"},
        {L"C:\\Windows\\Temp\\{6A1B}\\", L"C:\\Windows\\Temp\\"},
        {L"c:\\windows\\imecache\\a_1\\b", L"C:\\Windows\\IMECache"},
        {L"C:\\Windows\\IMECache\\x\\..\\y", L"C:\\Windows\\IMECache"},
        {L"C:/Windows/IMECache/x", L"C:\\Windows\\IMECache"},
        {L"C:\\Windows\\TempData\\x", L""},
        {L"C:\\Windows\\IMECache2", L""},
        {L"C:\\Windows", L""},
        {L"C:\\Windows\\Temp\\..\\Tools", L""},
        {L"D:\\Windows\\Temp\\x", L""},
    };
    // Matching ignores case, accepts forward slashes and resolves .. before comparing, and a
    // prefix counts only at a whole name. So IMECache2 and TempData do not match, and
    // Temp\..\Tools leaves Temp. An empty result means no listed folder holds the path.
    for (const auto& [folder, expected] : cases) {
        EXPECT_EQ(HoldingFolder(folder, folders), expected) << WideToUtf8(folder.c_str());
    }
}

TEST(TransientFolder, ListsTheRunsTemporaryFolderAndTheToolsCaches) {
    const std::wstring windows = KnownFolderPath(FOLDERID_Windows);
    ASSERT_FALSE(windows.empty());
    std::wstring temp = TemporaryFolder();
    ASSERT_EQ(temp.back(), L'\\');
    temp.pop_back();  // named without its final separator
    const std::wstring programData = KnownFolderPath(FOLDERID_ProgramData);
    ASSERT_FALSE(programData.empty());
    const std::vector<std::wstring> expected = {temp,
                                                windows + L"\\Temp",
                                                windows + L"\\IMECache",
                                                windows + L"\\ccmcache",
                                                windows + L"\\AdminArsenal\\PDQDeployRunner",
                                                programData + L"\\chocolatey\\lib"};
    // Vector equality also checks order: the run's own temporary folder comes first, then the
    // fixed Windows and ProgramData caches.
    EXPECT_EQ(TransientFolders(), expected);
}

TEST(RecommendedPath, NamesTheProgramFilesFolderWrittenOut) {
    // A 64-bit program: the system's Program Files folder, not Program Files (x86).
    const std::wstring programFiles = KnownFolderPath(FOLDERID_ProgramFiles);
    ASSERT_FALSE(programFiles.empty());
    EXPECT_EQ(RecommendedPathOption(), "--path \"" + WideToUtf8(programFiles.c_str()) + "\\ZEPHRONIX\"");
    // With no % in the option, environment variables such as %ProgramFiles% appear written out
    // rather than left to expand.
    EXPECT_EQ(RecommendedPathOption().find('%'), std::string::npos);
}
