#include "install/created_folders.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>
#include <vector>

#include "tests/unit/test_support.h"

using namespace Vexa::Zephronix;
namespace fs = std::filesystem;

// A failed install takes away what it made, and only that: a folder that was there before, or
// that holds something by now, stays.
TEST(CreatedFolders, RecordsWhatItMadeAndRemovesOnlyThoseThatAreEmpty) {
    ZmTest::TempDir dir;
    const fs::path existing = dir.Path() / L"existing";
    fs::create_directory(existing);
    CreatedFolders created;
    std::error_code error;

    EXPECT_TRUE(created.Create(existing / L"a" / L"b" / L"c", error));
    EXPECT_FALSE(error);
    EXPECT_EQ(created.Folders(),
              (std::vector<fs::path>{existing / L"a", existing / L"a" / L"b", existing / L"a" / L"b" / L"c"}));
    EXPECT_FALSE(created.Create(existing / L"a" / L"b", error)) << "already there";
    EXPECT_FALSE(error);
    EXPECT_EQ(created.Folders().size(), 3u);

    ZmTest::WriteBytes(existing / L"a" / L"kept.txt", "x");
    created.RemoveEmpty();
    EXPECT_FALSE(fs::exists(existing / L"a" / L"b"));
    EXPECT_TRUE(fs::exists(existing / L"a" / L"kept.txt"));
    EXPECT_TRUE(fs::is_directory(existing));
    EXPECT_TRUE(created.Folders().empty());

    ZmTest::WriteBytes(dir.Path() / L"file", "x");
    EXPECT_FALSE(created.Create(dir.Path() / L"file" / L"sub", error));
    EXPECT_TRUE(error) << "a folder below a file cannot be made";
    EXPECT_TRUE(created.Folders().empty());
}

// A folder that somebody else makes between the check and its creation could be theirs to
// change, or a link: the creation fails instead of taking it over.
TEST(CreatedFolders, AFolderMadeByOthersInTheMeantimeIsRefused) {
    ZmTest::TempDir dir;
    CreatedFolders created([](const fs::path& folder) { fs::create_directory(folder); });
    std::error_code error;
    EXPECT_FALSE(created.Create(dir.Path() / L"a" / L"b", error));
    EXPECT_EQ(error.value(), ERROR_ALREADY_EXISTS);
    EXPECT_TRUE(created.Folders().empty());
}
