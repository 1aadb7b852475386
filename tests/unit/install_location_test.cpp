/*
 * Tests each step that turns a given install path into a version folder: ApplicationFolder,
 * ExpandFolderTokens, PlanInstallFolder followed by PrepareInstallFolder, and ResolveInstallPath.
 * A plan is checked on its own first (its choice of create, reuse or fall back to the base, and
 * its folder), then prepared while a LogCapture records the Info and Warning lines that
 * preparation writes. Every test works inside a ZmTest::TempDir. CurrentDirectory points the
 * process's working folder there for the length of a test, so relative paths resolve inside it.
 * The version folder under each base is named 1_3_11.
 */
#include "install/install_location.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/operation_run.h"
#include "core/text.h"
#include "tests/unit/test_support.h"

using namespace Vexa::Zephronix;
namespace fs = std::filesystem;

namespace {

const Resources::Version kVersion{1, 3, 11, 0};

// Makes the test's folder the current directory for the life of the object.
class CurrentDirectory {
public:
    // saved_ is filled before the body switches folders, so the destructor can restore the folder
    // that was current before, and later tests do not resolve relative paths against a deleted
    // temporary folder.
    explicit CurrentDirectory(const fs::path& path) : saved_(fs::current_path()) { fs::current_path(path); }
    ~CurrentDirectory() { fs::current_path(saved_); }
    // Copying is deleted: two copies would each restore the saved folder, and the second restore
    // could undo a later change.
    CurrentDirectory(const CurrentDirectory&) = delete;
    CurrentDirectory& operator=(const CurrentDirectory&) = delete;

private:
    fs::path saved_;
};

// The install folder for GIVEN as an install comes to it: planned by its check, then prepared.
Expected<fs::path> PlanAndPrepare(const fs::path& given) {
    // A plan that fails hands its errors back unchanged, and nothing is prepared.
    auto plan = PlanInstallFolder(given);
    if (plan.HasError()) {
        return plan.Errors();
    }
    // A fresh CreatedFolders for each call, so it records only the folders this preparation makes.
    CreatedFolders created;
    return PrepareInstallFolder(plan.GetValue(), created, LogFailure);
}

}  // namespace

// The trailing separator is kept: "D:\Tools\zephronix_manager.exe" gives "D:\Tools\", a path that
// already ends in a separator comes back as it is, and a bare file name gives an empty path.
TEST(InstallLocation, ApplicationFolderKeepsTheSeparator) {
    const std::vector<std::pair<std::wstring, std::wstring>> cases = {
        {L"D:\\Tools\\zephronix_manager.exe", L"D:\\Tools\\"},
        {L"D:\\Tools\\", L"D:\\Tools\\"},
        {L"D:\\zephronix_manager.exe", L"D:\\"},
        {L"zephronix_manager.exe", L""},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(ApplicationFolder(input).wstring(), expected) << WideToUtf8(input);
    }
}

TEST(InstallLocation, ExpandFolderTokensInsertsFoldersLiterally) {
    // The LocalAppData value holds $&, $1 and $$, sequences that a regex replacement format would
    // rewrite, so its expected output shows the folder is copied in character for character.
    KnownFolderMap folders = {{L"%ProgramData%", L"C:\\ProgramData"},
                              {L"%LocalAppData%", L"C:\\users\\a$&b$1$$\\AppData\\Local"},
                              {L"%ProgramFiles%", L"C:\\Program Files"}};
    KnownFolderMap withoutProgramFiles = folders;
    withoutProgramFiles.erase(L"%ProgramFiles%");
    struct Case {
        std::wstring path;
        const KnownFolderMap* map;
        std::wstring expected;
    };
    // A token that appears twice is expanded both times. A lower-case spelling, an unknown token
    // and a token missing from the map all stay as written, and a path without tokens comes back
    // unchanged.
    const std::vector<Case> cases = {
        {L"%ProgramFiles%\\Zephronix", &folders, L"C:\\Program Files\\Zephronix"},
        {L"%ProgramData%\\Z", &folders, L"C:\\ProgramData\\Z"},
        {L"%LocalAppData%\\Z", &folders, L"C:\\users\\a$&b$1$$\\AppData\\Local\\Z"},
        {L"%ProgramData%\\%ProgramData%", &folders, L"C:\\ProgramData\\C:\\ProgramData"},
        {L"%programfiles%\\Drivers", &folders, L"%programfiles%\\Drivers"},
        {L"%Foo%\\Drivers", &folders, L"%Foo%\\Drivers"},
        {L"%ProgramFiles%\\Drivers", &withoutProgramFiles, L"%ProgramFiles%\\Drivers"},
        {L"D:\\Tools\\", &folders, L"D:\\Tools\\"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExpandFolderTokens(c.path, *c.map).wstring(), c.expected) << WideToUtf8(c.path);
    }
}

TEST(InstallLocation, VersionFolderIsCreatedReusedOrSkipped) {
    ZmTest::TempDir dir;
    // The base holds a non-ASCII character and ends with a separator, so the folder names and the
    // UTF-8 log lines are both checked on such a path.
    const fs::path base = dir.Path() / L"base \u00e9\\";
    const fs::path version = base / L"1_3_11";
    struct Case {
        const char* name;
        void (*prepare)(const fs::path& version);
        FolderChoice choice;
        std::vector<std::string> log;  // after "Expanding: " and "Expanded: "
    };
    const std::string shownVersion = WideToUtf8(version);
    const std::string shownBase = WideToUtf8(base);
    // On fallback the log names the version folder first, then warns, then names the base that is
    // used in its place.
    const std::vector<std::string> fallback = {
        "Info: Install path: " + shownVersion + "\n",
        "Warning: Error creating install directory or directory busy: " + shownVersion + "\n",
        "Info: Defaulting to install path: " + shownBase + "\n"};
    // Each case's prepare callback decides what stands at the version path before the plan is
    // made.
    const std::vector<Case> cases = {
        {"new",
         [](const fs::path&) {},
         FolderChoice::Create,
         {"Info: Install path: " + shownVersion + "\n", "Info: Created: " + shownVersion + "\n"}},
        {"empty folder",
         [](const fs::path& v) { fs::create_directories(v); },
         FolderChoice::Reuse,
         {"Info: Install path: " + shownVersion + "\n",
          "Info: Directory already created but empty...reusing: " + shownVersion + "\n"}},
        {"leftovers of ours",
         [](const fs::path& v) {
             fs::create_directories(v);
             // One DLL name is in upper case and one file is empty: the folder is still reused, so
             // neither the case of the name nor the file's content blocks reuse.
             ZmTest::WriteBytes(v / L"zephronix_sdk_x64.dll", "MZ");
             ZmTest::WriteBytes(v / L"ZEPHRONIX_SDK_X86.DLL", "");
         },
         FolderChoice::Reuse,
         {"Info: Install path: " + shownVersion + "\n",
          "Info: Directory holds only DLLs of ours...reusing: " + shownVersion + "\n"}},
        {"somebody's file",
         [](const fs::path& v) {
             fs::create_directories(v);
             ZmTest::WriteBytes(v / L"zephronix_sdk_x64.dll", "MZ");
             // A single file that is not one of our DLLs, beside a DLL of ours, is enough to force
             // the fallback.
             ZmTest::WriteBytes(v / L"notes.txt", "mine");
         },
         FolderChoice::Fallback, fallback},
        {"a folder under a DLL's name", [](const fs::path& v) { fs::create_directories(v / L"zephronix_sdk_x64.dll"); },
         FolderChoice::Fallback, fallback},
        {"empty file in the way",
         [](const fs::path& v) {
             // Only the parent is made, so a plain file, not a folder, takes the version folder's
             // name.
             fs::create_directories(v.parent_path());
             ZmTest::WriteBytes(v, "");
         },
         FolderChoice::Fallback, fallback},
    };
    for (const Case& c : cases) {
        // The base is removed before each case so nothing from the previous case is left behind.
        fs::remove_all(base);
        c.prepare(version);
        auto plan = PlanInstallFolder(base);
        ASSERT_TRUE(plan.HasValue()) << c.name;
        EXPECT_EQ(plan.GetValue().choice, c.choice) << c.name;
        // Only a fallback plan uses the base; create and reuse both point at the version folder.
        const bool versioned = c.choice != FolderChoice::Fallback;
        EXPECT_EQ(plan.GetValue().folder, versioned ? version : base) << c.name;

        ZmTest::LogCapture log;
        CreatedFolders created;
        auto folder = PrepareInstallFolder(plan.GetValue(), created, LogFailure);
        ASSERT_TRUE(folder.HasValue()) << c.name;
        EXPECT_EQ(folder.GetValue(), versioned ? version : base) << c.name;
        // The first two log lines are skipped; they carry the given and the expanded path.
        const std::vector<std::string> lines(log.Lines().begin() + 2, log.Lines().end());
        EXPECT_EQ(lines, c.log) << c.name;
        // The version path exists in every case: it is created in the first case, and in the
        // fallback cases the file or folder placed there is left where it is.
        EXPECT_TRUE(fs::exists(version)) << c.name;
    }
}

// The plan chose Create, but the folder appears before preparation runs. Preparation then returns
// an error instead of using that folder, and CreatedFolders stays empty because this run made
// nothing.
TEST(InstallLocation, VersionFolderMadeBySomebodyElseAfterThePlanIsNotUsed) {
    ZmTest::TempDir dir;
    const fs::path version = dir.Path() / L"1_3_11";
    auto plan = PlanInstallFolder(dir.Path());
    ASSERT_TRUE(plan.HasValue());
    ASSERT_EQ(plan.GetValue().choice, FolderChoice::Create);
    fs::create_directories(version);

    ZmTest::LogCapture log;
    CreatedFolders created;
    auto folder = PrepareInstallFolder(plan.GetValue(), created, LogFailure);
    ASSERT_TRUE(folder.HasError());
    EXPECT_EQ(folder.GetError().message, "Failed to create folder: " + WideToUtf8(version));
    EXPECT_TRUE(created.Folders().empty());
}

TEST(InstallLocation, DotIsTheExeFolderButDotSlashIsRelative) {
    ZmTest::TempDir dir;
    CurrentDirectory current(dir.Path());
    // The folder of the running test executable, which is what an empty path or "." must mean.
    const fs::path exeFolder = ApplicationFolder(ApplicationPath().GetValue());

    // Only planned: making the version folder beside the test's own exe would leave it in the
    // build tree, and the folders above a build tree may be ones that others can change.
    for (const wchar_t* given : {L"", L"."}) {
        // Both spellings give the exe's folder as the unexpanded path and as the base, with 1_3_11
        // beneath it as the candidate.
        auto plan = PlanInstallFolder(given);
        ASSERT_TRUE(plan.HasValue()) << WideToUtf8(given);
        EXPECT_EQ(plan.GetValue().unexpanded, exeFolder) << WideToUtf8(given);
        EXPECT_EQ(plan.GetValue().base, exeFolder) << WideToUtf8(given);
        EXPECT_EQ(plan.GetValue().candidate, exeFolder / L"1_3_11") << WideToUtf8(given);
    }

    // Resolved once, against the current folder: regsvr32, which runs in the system folder, gets
    // the full path too.
    ZmTest::LogCapture log;
    // ".\" is not the exe's folder: it is resolved against the current folder, which here is the
    // temporary one.
    auto relative = PlanAndPrepare(L".\\");
    ASSERT_TRUE(relative.HasValue());
    EXPECT_EQ(relative.GetValue(), dir.Path() / L"1_3_11");
    // The second log line shows the full path with its trailing separator, so what is logged and
    // used no longer depends on the current folder.
    EXPECT_EQ(log.Lines().at(1), "Info: Expanded: " + WideToUtf8(dir.Path().wstring() + L"\\") + "\n");
    EXPECT_TRUE(fs::is_directory(dir.Path() / L"1_3_11"));
}

TEST(InstallLocation, TokensExpandAndMissingFoldersAreCreated) {
    ZmTest::TempDir dir;
    CurrentDirectory current(dir.Path());
    {
        // Matching is case-sensitive: this creates a folder literally named %programfiles%.
        ZmTest::LogCapture log;
        // The lower-case token is not expanded, so the path stays relative and every missing level
        // below the current folder is created.
        auto folder = PlanAndPrepare(L"%programfiles%\\Drivers");
        ASSERT_TRUE(folder.HasValue());
        EXPECT_EQ(folder.GetValue(), dir.Path() / L"%programfiles%" / L"Drivers" / L"1_3_11");
        EXPECT_TRUE(fs::is_directory(dir.Path() / L"%programfiles%" / L"Drivers" / L"1_3_11"));
    }
}

// Creating the folder below a plain file fails with ERROR_PATH_NOT_FOUND, and the message names
// the version folder that could not be made.
TEST(InstallLocation, FolderBelowAFileIsAnError) {
    ZmTest::TempDir dir;
    ZmTest::WriteBytes(dir.Path() / L"file.txt", "x");
    const fs::path below = dir.Path() / L"file.txt" / L"sub";
    ZmTest::LogCapture log;
    auto folder = PlanAndPrepare(below);
    ASSERT_TRUE(folder.HasError());
    EXPECT_EQ(folder.GetError().message, "Failed to create folder: " + WideToUtf8(below / L"1_3_11"));
    EXPECT_EQ(folder.GetError().code, static_cast<unsigned long>(ERROR_PATH_NOT_FOUND));
}

// Spellings that would skip the folder check or mean another folder than the one checked are
// refused, each with its reason; a relative path becomes a full one.
TEST(InstallLocation, ResolveInstallPathRefusesSpellingsAndTheWindowsFolder) {
    ZmTest::TempDir dir;
    // "Drivers" is the one relative case; the working folder is switched so it resolves inside the
    // temporary folder.
    CurrentDirectory current(dir.Path());
    const std::string drive = "The install folder must be on a drive letter, not a share or device path: ";
    const std::string name = "A folder name in the install path ends with a space or a dot, which Windows drops: ";
    const std::string windows = "The install folder is inside the Windows folder: ";
    wchar_t system[MAX_PATH] = {};
    // The system folder is asked for, so the Windows-folder cases use the drive and spelling of
    // the running system.
    ASSERT_NE(GetSystemDirectoryW(system, MAX_PATH), 0u);
    struct Case {
        std::wstring path;
        std::string error;  // the start of the message; empty: resolved
        std::wstring resolved;
    };
    const std::vector<Case> cases = {
        {L"\\\\?\\C:\\Drivers", drive, {}},
        {L"//?/C:/Drivers", drive, {}},
        {L"\\\\.\\C:\\Drivers", drive, {}},
        {L"\\\\?\\UNC\\server\\share\\Drivers", drive, {}},
        {L"\\\\server\\share\\Drivers", drive, {}},
        {L"//server/share/Drivers", drive, {}},
        {L"\\/server/share", drive, {}},
        {L"C:\\pf \\ZEPH", name, {}},
        {L"C:\\pf.\\ZEPH", name, {}},
        {L"C:\\pf\\ZEPH ", name, {}},
        {L"C:\\pf\\ZEPH...", name, {}},
        {L"C:\\pf\\..\\ZEPH", {}, L"C:\\ZEPH"},
        {L"C:\\pf\\.\\ZEPH\\", {}, L"C:\\pf\\ZEPH\\"},
        {L"C:/pf/ZEPH", {}, L"C:\\pf\\ZEPH"},
        {L"Drivers", {}, (dir.Path() / L"Drivers").wstring()},
        {std::wstring(system) + L"\\Drivers", windows, {}},
        {std::wstring(system), windows, {}},
        {L"C:\\WINDOWS\\SysWOW64\\x", windows, {}},
        {L"C:\\Windowsx\\x", {}, L"C:\\Windowsx\\x"},
    };
    for (const Case& c : cases) {
        auto resolved = ResolveInstallPath(c.path);
        if (c.error.empty()) {
            ASSERT_TRUE(resolved.HasValue()) << WideToUtf8(c.path) << ": " << resolved.GetError().message;
            EXPECT_EQ(resolved.GetValue().wstring(), c.resolved) << WideToUtf8(c.path);
        } else {
            ASSERT_TRUE(resolved.HasError()) << WideToUtf8(c.path);
            // rfind with a start position of 0 equals 0 only when the message begins with the
            // expected text, so the path that follows the text can vary.
            EXPECT_EQ(resolved.GetError().message.rfind(c.error, 0), 0u) << resolved.GetError().message;
        }
    }
}
