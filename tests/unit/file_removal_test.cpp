/*
 * Tests DeleteFiles and RemoveParentFolder on real files in temporary folders. DeleteFiles takes a
 * list of FileEntry values (a path, whether to remove it, and whether it was removed). It returns
 * a list in the same order, with removed set for each marked file that it deleted, and leaves the
 * caller's list untouched. RemoveParentFolder then takes that same list and removes the folder
 * that all of its paths share, or returns a failure whose line the case table spells out. Each
 * case compares the captured log lines, the result and the files left on disk.
 */
#include "removal/file_removal.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/text.h"
#include "shared_with_driver/unique_resource.h"
#include "tests/unit/test_support.h"

using namespace Vexa::Zephronix;

namespace {

// Every case works below a folder whose name is not in any ANSI code page, so the messages
// show whether paths reach the log as UTF-8.
const std::wstring kBaseName = L"zm_\u0396\u03ad\u03c6\u03c5\u03c1\u03bf\u03c2";

// "{R}" in a case's texts stands for the case's base folder; "{N}" for the ending that Windows'
// error N gives a line, " (its text N)".
std::string Expand(std::string text, const std::string& base) {
    // Each search resumes after the base just inserted, so text inside the base is never taken for
    // another "{R}".
    for (auto at = text.find("{R}"); at != std::string::npos; at = text.find("{R}", at + base.size())) {
        text.replace(at, 3, base);
    }
    // Once the base is in, every '{' that is left must open a decimal code closed by '}', because
    // stoul throws on anything else. For example, "{R}\\gone{3}" with base B becomes B + "\\gone
    // (" + WindowsText(3) + " 3)".
    for (auto at = text.find('{'); at != std::string::npos; at = text.find('{', at + 1)) {
        const auto end = text.find('}', at);
        const unsigned long code = std::stoul(text.substr(at + 1, end - at - 1));
        const std::string ending = " (" + WindowsText(code) + " " + std::to_string(code) + ")";
        text.replace(at, end - at + 1, ending);
    }
    return text;
}

// Both prefixes end where the path part of the line begins: each case appends its folder paths and
// the Windows ending to them.
constexpr char kNotSameParent[] =
    "RemoveParentFolder(): Not removing the parent folder because not all files have the same parent. ";
constexpr char kUnableToRemove[] = "RemoveParentFolder(): Unable to remove folder ";

}  // namespace

TEST(FileRemoval, DeleteFilesMarksWhatWentAndSkipsTheRest) {
    ZmTest::TempDir dir;
    const std::wstring kept = (dir.Path() / L"kept.dll").wstring();
    const std::wstring gone = (dir.Path() / L"gone.dll").wstring();
    ZmTest::WriteBytes(kept, "k");
    ZmTest::WriteBytes(gone, "g");
    // Results come back in list order. The marked file that existed is deleted; the marked file
    // that was never there is not counted as removed; the unmarked file is left on disk.
    const std::vector<FileEntry> result = DeleteFiles(
        {{gone, true, false}, {(dir.Path() / L"missing.dll").wstring(), true, false}, {kept, false, false}});
    ASSERT_EQ(result.size(), 3u);
    EXPECT_TRUE(result[0].removed);
    EXPECT_FALSE(result[1].removed);
    EXPECT_FALSE(result[2].removed);
    EXPECT_FALSE(std::filesystem::exists(gone));
    EXPECT_TRUE(std::filesystem::exists(kept));
}

// A DLL of ours marked read-only still goes; one that is in use stays, read-only as it was.
TEST(FileRemoval, ReadOnlyFilesAreDeletedUnlessInUse) {
    ZmTest::TempDir dir;
    const std::wstring readOnly = (dir.Path() / L"read_only.dll").wstring();
    const std::wstring held = (dir.Path() / L"held.dll").wstring();
    for (const std::wstring& path : {readOnly, held}) {
        ZmTest::WriteBytes(path, "x");
        ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
    }
    // Opened without FILE_SHARE_DELETE, so deleting the held file fails for as long as this handle
    // lives.
    const UniqueHandle holder(
        CreateFileW(held.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(holder.Valid());

    const std::vector<FileEntry> result = DeleteFiles({{readOnly, true, false}, {held, true, false}});
    EXPECT_TRUE(result[0].removed);
    EXPECT_FALSE(std::filesystem::exists(readOnly));
    EXPECT_FALSE(result[1].removed);
    // The read-only flag is still set on the file that could not be deleted.
    EXPECT_EQ(GetFileAttributesW(held.c_str()) & FILE_ATTRIBUTE_READONLY, DWORD{FILE_ATTRIBUTE_READONLY});
    // Clears the flag again once the check is done, undoing the test's own change.
    SetFileAttributesW(held.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// DeleteFiles followed by RemoveParentFolder on the same list, as the uninstall's cleanup does,
// on real files. A file that stays is left to the caller (the uninstall schedules it for the
// restart): no line says so here.
TEST(FileRemoval, DeletesReportsAndRemovesTheCommonEmptyFolder) {
    // Only paths that start with a drive are used as they stand; any other path is joined below
    // the case's base folder.
    struct Entry {
        std::wstring path;  // below the base folder unless it starts with a drive
        bool remove;
    };
    struct Case {
        const char* what;
        std::vector<std::wstring> create;  // files made before the call
        std::vector<Entry> list;
        bool holdFirst;  // the first listed file is held open without delete sharing
        std::vector<std::string> lines;
        std::string error;  // the failure's line; empty: the folder was removed
        std::vector<std::wstring> present;
        std::vector<std::wstring> absent;
    };
    const std::vector<Case> cases = {
        {"empty list", {}, {}, false, {}, "RemoveParentFolder(): No files to check.", {}, {}},
        {"nothing marked",
         {L"a\\x.dll", L"a\\y.dll"},
         {{L"a\\x.dll", false}, {L"a\\y.dll", false}},
         false,
         {},
         std::string(kUnableToRemove) + "{R}\\a{145}",
         {L"a\\x.dll", L"a\\y.dll"},
         {}},
        {"both deleted, folder removed",
         {L"a\\x.dll", L"a\\y.dll"},
         {{L"a\\x.dll", true}, {L"a\\y.dll", true}},
         false,
         {"Info: Deleted: {R}\\a\\x.dll\n", "Info: Deleted: {R}\\a\\y.dll\n"},
         "",
         {},
         {L"a"}},
        {"one file left behind",
         {L"a\\x.dll", L"a\\y.dll"},
         {{L"a\\x.dll", true}, {L"a\\y.dll", false}},
         false,
         {"Info: Deleted: {R}\\a\\x.dll\n"},
         std::string(kUnableToRemove) + "{R}\\a{145}",
         {L"a\\y.dll"},
         {L"a\\x.dll"}},
        // The same folder to Windows, so it goes.
        {"parents differ in letter case",
         {L"a\\x.dll", L"a\\y.dll"},
         {{L"a\\x.dll", true}, {L"A\\y.dll", true}},
         false,
         {"Info: Deleted: {R}\\a\\x.dll\n", "Info: Deleted: {R}\\A\\y.dll\n"},
         "",
         {},
         {L"a"}},
        {"parents differ only in separators",
         {L"a\\x.dll", L"a\\y.dll"},
         {{L"a\\x.dll", true}, {L"a//\\y.dll", true}},
         false,
         {"Info: Deleted: {R}\\a\\x.dll\n", "Info: Deleted: {R}\\a//\\y.dll\n"},
         "",
         {},
         {L"a"}},
        {"two folders",
         {L"a\\x.dll", L"b\\y.dll"},
         {{L"a\\x.dll", true}, {L"b\\y.dll", true}},
         false,
         {"Info: Deleted: {R}\\a\\x.dll\n", "Info: Deleted: {R}\\b\\y.dll\n"},
         std::string(kNotSameParent) + "{R}\\a != {R}\\b",
         {L"a", L"b"},
         {L"a\\x.dll", L"b\\y.dll"}},
        {"file held open",
         {L"a\\x.dll", L"a\\y.dll"},
         {{L"a\\x.dll", true}, {L"a\\y.dll", true}},
         true,
         {"Info: Deleted: {R}\\a\\y.dll\n"},
         std::string(kUnableToRemove) + "{R}\\a{145}",
         {L"a\\x.dll"},
         {L"a\\y.dll"}},
        {"folder already gone",
         {},
         {{L"gone\\x.dll", true}},
         false,
         {},
         std::string(kUnableToRemove) + "{R}\\gone{3}",
         {},
         {}},
        {"file in a drive's root",
         {},
         {{L"C:\\zm_not_there.dll", false}},
         false,
         {},
         std::string(kUnableToRemove) + "C:\\{145}",
         {},
         {}},
    };

    for (const Case& c : cases) {
        ZmTest::TempDir dir;
        const std::wstring base = (dir.Path() / kBaseName).wstring();
        const std::string base8 = WideToUtf8(base.c_str());
        // A path whose second character is a colon is kept as it is; any other is joined to the
        // base with a backslash, so "a\\x.dll" becomes base + "\\a\\x.dll".
        const auto full = [&base](const std::wstring& relative) {
            return relative.size() > 1 && relative[1] == L':' ? relative : base + L"\\" + relative;
        };
        for (const std::wstring& file : c.create) {
            std::filesystem::create_directories(std::filesystem::path(full(file)).parent_path());
            ZmTest::WriteBytes(full(file), "MZ");
        }
        std::vector<FileEntry> files;
        for (const Entry& entry : c.list) {
            files.push_back({full(entry.path), entry.remove, false});
        }
        // The handle is taken before DeleteFiles runs. Without a hold it is INVALID_HANDLE_VALUE,
        // which the next check requires to read as not valid.
        UniqueHandle held(c.holdFirst ? CreateFileW(files.front().path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                                    OPEN_EXISTING, 0, nullptr)
                                      : INVALID_HANDLE_VALUE);
        ASSERT_EQ(held.Valid(), c.holdFirst) << c.what;

        // Capture starts after the setup, so only the lines written by the two calls under test
        // are compared.
        ZmTest::LogCapture log;
        // Existence is recorded before deletion, so each removed flag can be checked against what
        // really went.
        std::vector<bool> existed;
        for (const FileEntry& file : files) {
            existed.push_back(std::filesystem::exists(file.path));
        }
        const std::vector<FileEntry> deleted = DeleteFiles(files);
        const Expected<void> result = RemoveParentFolder(files);
        // Closed only after both calls, so the held file stays in use through RemoveParentFolder
        // too.
        held.Close();

        std::vector<std::string> expectedLines;
        for (const std::string& line : c.lines) {
            expectedLines.push_back(Expand(line, base8));
        }
        EXPECT_EQ(log.Lines(), expectedLines) << c.what;
        for (size_t i = 0; i < files.size(); ++i) {
            EXPECT_FALSE(files[i].removed) << c.what << ": the caller's list is left as it was";
            // A file went only if it existed before and no longer does. For example, in "file held
            // open" x.dll existed and still exists, so its removed flag must be false even though
            // it was marked.
            const bool went = existed[i] && !std::filesystem::exists(files[i].path);
            EXPECT_EQ(deleted[i].removed, files[i].remove && went) << c.what << ": " << WideToUtf8(files[i].path);
        }
        const std::string expectedError = Expand(c.error, base8);
        // An empty expected error means RemoveParentFolder must have succeeded.
        if (expectedError.empty()) {
            EXPECT_TRUE(result.HasValue()) << c.what;
        } else {
            ASSERT_TRUE(result.HasError()) << c.what;
            EXPECT_EQ(result.GetError().Line(), expectedError) << c.what;
        }
        for (const std::wstring& path : c.present) {
            EXPECT_TRUE(std::filesystem::exists(full(path))) << c.what << ": " << WideToUtf8(path.c_str());
        }
        for (const std::wstring& path : c.absent) {
            EXPECT_FALSE(std::filesystem::exists(full(path))) << c.what << ": " << WideToUtf8(path.c_str());
        }
    }
}
