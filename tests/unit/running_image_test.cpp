#include "core/running_image.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/application_path.h"
#include "shared_with_driver/unique_resource.h"
#include "tests/unit/test_support.h"

using namespace Vexa::Zephronix;

// The held file is the program that runs: its bytes are those of the exe, and while it is held
// nobody can write it, rename it or delete it (what Windows enforces for a program's own handles;
// a rename from the Unix side would ignore it, see the end-to-end test of a swapped exe).
TEST(RunningImage, HoldsTheProgramThatRunsAgainstWritingRenamingAndDeleting) {
    const auto path = ApplicationPath();
    ASSERT_TRUE(path.HasValue());
    const std::filesystem::path& exe = path.GetValue();
    const RunningImage image = RunningImage::Hold();
    const auto bytes = image.Bytes();
    ASSERT_FALSE(bytes.HasError()) << bytes.GetError().message;
    EXPECT_EQ(std::string(bytes.GetValue().begin(), bytes.GetValue().end()), ZmTest::ReadBytes(exe));

    const std::wstring moved = exe.wstring() + L".moved";
    const BOOL renamed = MoveFileExW(exe.c_str(), moved.c_str(), 0);
    const DWORD renameError = GetLastError();
    if (renamed) {
        MoveFileExW(moved.c_str(), exe.c_str(), 0);  // put back before the test fails
    }
    EXPECT_FALSE(renamed);
    EXPECT_EQ(renameError, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    const UniqueHandle writer(CreateFileW(exe.c_str(), GENERIC_WRITE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, 0, nullptr));
    EXPECT_FALSE(writer.Valid());
    const UniqueHandle deleter(CreateFileW(exe.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                           nullptr, OPEN_EXISTING, 0, nullptr));
    EXPECT_FALSE(deleter.Valid());
    // Read twice: each read starts at the file's beginning.
    const auto again = image.Bytes();
    ASSERT_FALSE(again.HasError());
    EXPECT_EQ(again.GetValue(), bytes.GetValue());
}

TEST(RunningImage, NothingHeldGivesNoBytes) {
    const RunningImage nothing;
    EXPECT_TRUE(nothing.Bytes().HasError());
}
