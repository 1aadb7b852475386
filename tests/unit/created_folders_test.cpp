#include "install/created_folders.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/unit/test_seams.h"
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
    using Outcome = CreatedFolders::Outcome;

    auto made = created.Create(existing / L"a" / L"b" / L"c");
    ASSERT_TRUE(made.HasValue());
    EXPECT_EQ(made.GetValue(), Outcome::Made);
    EXPECT_EQ(created.Folders(),
              (std::vector<fs::path>{existing / L"a", existing / L"a" / L"b", existing / L"a" / L"b" / L"c"}));
    made = created.Create(existing / L"a" / L"b");
    ASSERT_TRUE(made.HasValue());
    EXPECT_EQ(made.GetValue(), Outcome::Existed) << "already there";
    EXPECT_EQ(created.Folders().size(), 3u);

    ZmTest::WriteBytes(existing / L"a" / L"kept.txt", "x");
    created.RemoveEmpty();
    EXPECT_FALSE(fs::exists(existing / L"a" / L"b"));
    EXPECT_TRUE(fs::exists(existing / L"a" / L"kept.txt"));
    EXPECT_TRUE(fs::is_directory(existing));
    EXPECT_TRUE(created.Folders().empty());

    ZmTest::WriteBytes(dir.Path() / L"file", "x");
    made = created.Create(dir.Path() / L"file" / L"sub");
    ASSERT_TRUE(made.HasError()) << "a folder below a file cannot be made";
    EXPECT_NE(made.GetError().code, 0u) << "Windows' reason is kept";
    EXPECT_TRUE(created.Folders().empty());
}

// A folder that somebody else makes between the check and its creation could be theirs to
// change, or a link: the creation fails instead of taking it over.
TEST(CreatedFolders, AFolderMadeByOthersInTheMeantimeIsRefused) {
    ZmTest::TempDir dir;
    const ZmTest::StepAction othersMakeIt([](const char* step, const fs::path& folder) {
        if (std::string(step) == "creating-folder") {
            fs::create_directory(folder);
        }
    });
    CreatedFolders created;
    const auto made = created.Create(dir.Path() / L"a" / L"b");
    ASSERT_TRUE(made.HasError());
    EXPECT_EQ(made.GetError().code, static_cast<unsigned long>(ERROR_ALREADY_EXISTS));
    EXPECT_TRUE(created.Folders().empty());
}
