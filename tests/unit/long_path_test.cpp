#include "core/long_path.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "core/full_path.h"
#include "core/same_path.h"
#include "tests/unit/test_support.h"

using namespace Vexa::Zephronix;

// Paths of the running exe, its kept copy and the folders compared can be longer than MAX_PATH:
// each is read and compared whole (GetLongPathNameW of Wine 8 runs past its own buffer on such a
// path unless it is given in the long-path form).
TEST(LongPaths, PathsLongerThanMaxPathAreReadAndComparedWhole) {
    const ZmTest::TempDir temp;
    std::wstring folder = temp.Path().wstring();
    for (int i = 0; i < 6; ++i) {
        folder += L"\\tools " + std::to_wstring(i) + L" " + std::wstring(200, L't');
        ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + folder).c_str(), nullptr)) << GetLastError();
    }
    const std::wstring file = folder + L"\\zephronix_manager.exe";
    {
        const HANDLE created = CreateFileW((L"\\\\?\\" + file).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                           FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(created, INVALID_HANDLE_VALUE) << GetLastError();
        CloseHandle(created);
    }
    ASSERT_GT(file.size(), 1100u);

    EXPECT_EQ(FullPath(file), file);
    EXPECT_EQ(LongPath(file), file);
    EXPECT_EQ(LongPath(file + L"\\missing"), file + L"\\missing");
    EXPECT_EQ(ComparablePath(folder + L"\\"), folder);
    EXPECT_TRUE(SamePath(file, folder + L"\\.\\zephronix_manager.exe"));
    EXPECT_FALSE(SamePath(file, folder));

    for (std::wstring at = file; at.size() > temp.Path().wstring().size(); at.resize(at.rfind(L'\\'))) {
        const std::wstring longForm = L"\\\\?\\" + at;
        EXPECT_TRUE(at == file ? DeleteFileW(longForm.c_str()) : RemoveDirectoryW(longForm.c_str())) << GetLastError();
    }
}
