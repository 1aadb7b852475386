/*
 * Checks ParseArguments against a table of command lines and against the help text it builds, and
 * checks CommandLineWords against CommandLineToArgvW. Each table row gets a program path put in
 * front of it and is parsed. The resulting Options are reduced to a string of flag letters plus
 * the path, log path, validity and error text, so one comparison covers every field. The help test
 * reads the option names back out of the usage text to pin their order, and the splitting test
 * uses the shell's own split of each line as the expected words.
 */
#include "app/options.h"

#include <windows.h>

#include <shellapi.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/command_line_words.h"
#include "core/text.h"

using namespace Vexa::Zephronix;

namespace {

// One command line and what parsing it must yield; logPath defaults to empty, so only the rows
// that give --logfile a PATH spell it out.
struct Case {
    std::vector<std::string> words;  // after the program's path
    bool valid;
    std::string flags;  // letters of the flags set: i u c s l, h for a help text
    std::wstring path;
    std::string error;  // part of the parser's message when not valid
    std::wstring logPath = L"";
};

// Turns the set options into letters in a fixed order, i u c s l v then h, whatever order the
// words came in: {"--help", "--install"} gives "ih" and {"--verify", "--logfile"} gives "lv".
std::string FlagsOf(const Options& o) {
    std::string flags;
    if (o.install) flags += 'i';
    if (o.uninstall) flags += 'u';
    if (o.console) flags += 'c';
    if (o.status) flags += 's';
    if (o.logFile) flags += 'l';
    if (o.verify) flags += 'v';
    if (!o.message.empty()) flags += 'h';
    return flags;
}

}  // namespace

TEST(ParseArguments, CommandLines) {
    // After --path any next word is the path, even "-5". After --logfile a dash-led word is not
    // taken as the log path: "-l -c" sets both flags, and "--logfile -5" fails with the
    // positional-arguments error.
    const std::vector<Case> cases = {
        {{}, true, "", L"", ""},
        {{"-i"}, true, "i", L"", ""},
        {{"--install"}, true, "i", L"", ""},
        {{"-u"}, true, "u", L"", ""},
        {{"--uninstall"}, true, "u", L"", ""},
        {{"-c"}, true, "c", L"", ""},
        {{"--console"}, true, "c", L"", ""},
        {{"-s"}, true, "s", L"", ""},
        {{"--status"}, true, "s", L"", ""},
        {{"-l"}, true, "l", L"", ""},
        {{"--logfile"}, true, "l", L"", ""},
        {{"-?"}, true, "h", L"", ""},
        {{"-h"}, true, "h", L"", ""},
        {{"--help"}, true, "h", L"", ""},
        {{"--help", "--install"}, true, "ih", L"", ""},
        {{"-i", "-c", "-l", "-p", "D:\\Tools\\"}, true, "icl", L"D:\\Tools\\", ""},
        {{"--path", "%ProgramFiles%\\Zephronix"}, true, "", L"%ProgramFiles%\\Zephronix", ""},
        {{"-p", "C:\\Pf\xc3\xa9\xe6\x97\xa5"}, true, "", L"C:\\Pf\u00e9\u65e5", ""},
        {{"-p", "-5"}, true, "", L"-5", ""},
        {{"--install", "--path"}, true, "i", L"", ""},
        {{"--path", "--install"}, false, "", L"", "Too few arguments"},
        {{"-i", "--install"}, false, "", L"", "Duplicate argument"},
        {{"install"}, false, "", L"", ""},
        {{"--INSTALL"}, false, "", L"", "Unknown argument: --INSTALL"},
        {{"--bogus"}, false, "", L"", "Unknown argument"},
        {{"--verify"}, true, "v", L"", ""},
        {{"--verify", "--logfile"}, true, "lv", L"", ""},
        // --logfile takes the next word as the log file's path unless it starts with a dash.
        {{"--logfile", "C:\\Logs\\zm.log"}, true, "l", L"", "", L"C:\\Logs\\zm.log"},
        {{"-l", "C:\\Log files\\\xc3\xa9.log", "-i"}, true, "il", L"", "", L"C:\\Log files\\\u00e9.log"},
        {{"--logfile", "zm.log", "--path", "D:\\x"}, true, "l", L"D:\\x", "", L"zm.log"},
        {{"--logfile", "--install"}, true, "il", L"", ""},
        {{"-l", "-c"}, true, "cl", L"", ""},
        {{"--logfile", "-5"}, false, "", L"", "Zero positional arguments expected"},
        {{"--logfile", "-"}, false, "", L"", "Zero positional arguments expected"},
        {{"--path", "-l", "x.log"}, false, "", L"", "Too few arguments"},
        {{"--logfile", "a.log", "b.log"}, false, "", L"", "Zero positional arguments expected"},
        {{"--logfile", "a.log", "-l"}, false, "", L"", "Duplicate argument"},
        {{"--VERIFY"}, false, "", L"", "Unknown argument: --VERIFY"},
    };
    for (const Case& c : cases) {
        // Word 0 stands for the program's path, which the parser skips, so each row lists only
        // what follows it.
        std::vector<std::string> words = {"C:\\zephronix_manager.exe"};
        words.insert(words.end(), c.words.begin(), c.words.end());
        const Options o = ParseArguments("zephronix_manager", words);
        const std::string label = ::testing::PrintToString(c.words);
        EXPECT_EQ(o.valid, c.valid) << label;
        EXPECT_EQ(FlagsOf(o), c.flags) << label;
        EXPECT_EQ(o.path.wstring(), c.path) << label;
        EXPECT_EQ(o.logPath.wstring(), c.logPath) << label;
        if (c.valid) {
            EXPECT_EQ(o.error, "") << label;
        } else {
            // Every invalid row needs some error, and the expected part is matched as a substring.
            // For {"install"} that part is empty, which find locates at 0, so that row checks only
            // that a message exists.
            EXPECT_NE(o.error, "") << label;
            EXPECT_NE(o.error.find(c.error), std::string::npos) << label << " error: " << o.error;
        }
    }
}

TEST(ParseArguments, EmptyWordListIsInvalidWithoutError) {
    const Options o = ParseArguments("zephronix_manager", {});
    EXPECT_FALSE(o.valid);
    EXPECT_EQ(o.error, "");
}

TEST(ParseArguments, HelpTextListsEveryOptionOnceInDeclarationOrder) {
    const Options o = ParseArguments("zephronix_manager", {"x.exe", "-?"});
    // rfind from position 0 can only match at the start, so the text must begin with the usage
    // line that carries the given program name.
    EXPECT_EQ(o.message.rfind("Usage: zephronix_manager", 0), 0u) << o.message;
    // An entry is a line "  NAMES  help text"; the parser's own help entry is gone, so the
    // help names appear once, together, and --version once.
    std::vector<std::string> names;
    std::istringstream lines(o.message);
    for (std::string line; std::getline(lines, line);) {
        // An entry line starts with two spaces and a dash; its names run from column 2 to the next
        // double space, so "  -i, --install  text" yields "-i, --install".
        if (line.rfind("  -", 0) == 0) {
            names.push_back(line.substr(2, line.find("  ", 2) - 2));
        }
    }
    EXPECT_EQ(names,
              (std::vector<std::string>{"-v, --version", "-i, --install", "-u, --uninstall", "-c, --console",
                                        "-p, --path", "-s, --status", "-l, --logfile", "--verify", "-?, -h, --help"}));
    // These pieces must appear somewhere in the message, including the optional PATH shown in the
    // --logfile usage.
    for (const char* text :
         {"Show this help text.", "Where to put the force feedback DLLs on the file system.",
          "Creates a log file in the temp folder, or at PATH when one follows.", "[--logfile PATH]", "[--verify]"}) {
        EXPECT_NE(o.message.find(text), std::string::npos) << text;
    }
}

// The utility splits its command line itself, so that no run loads shell32; the words must be
// those that CommandLineToArgvW gives.
TEST(CommandLineWords, SplitsAsTheShellDoes) {
    // The rows cover quoted spaces, a quote glued to the next word, runs of tabs and spaces, even
    // and odd counts of backslashes before a quote, doubled quotes, UNC and long-form paths,
    // non-ASCII text and an unclosed quote.
    const std::wstring lines[] = {
        L"zm.exe",
        L"zm.exe --install",
        L"\"C:\\Program Files\\zm.exe\" --install --path \"C:\\Program Files\\ZEPHRONIX\"",
        L"\"C:\\a b\\zm.exe\"--verify",
        L"C:\\a\\zm.exe\t --status  \t",
        L"zm.exe --path C:\\dir\\ --logfile \"C:\\with space\\\"",
        L"zm.exe a\\\\\"b c\" d",
        L"zm.exe a\\\\\\\"b c\" d",
        L"zm.exe \"a\"\"b\" \"\"\"c\"\"\" \"\"\"\"\"\" \"\" x",
        L"zm.exe a\"b c\"d e",
        L"zm.exe \\\\server\\share\\ \"\\\\?\\C:\\x\"",
        L"zm.exe --path \"C:\\Jos\u00e9 \u65e5\u672c\"",
        L"\"zm.exe",
        L"zm.exe \"",
    };
    for (const std::wstring& line : lines) {
        int count = 0;
        LPWSTR* shell = CommandLineToArgvW(line.c_str(), &count);
        ASSERT_NE(shell, nullptr);
        // The words are copied out before LocalFree releases the shell's array, so the comparison
        // below does not touch freed memory.
        const std::vector<std::wstring> expected(shell, shell + count);
        LocalFree(shell);
        EXPECT_EQ(CommandLineWords(line), expected) << WideToUtf8(line.c_str());
    }
    // The shell gives the exe's path for an empty line: one word, which the parser takes as the
    // program's name.
    EXPECT_EQ(CommandLineWords(L""), std::vector<std::wstring>{L""});
}
