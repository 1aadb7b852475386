/*
 * Tests the two log sinks, PrintfSink on stdout and FileSink on a file, then the Logger that hands
 * each message to its sinks, the process-wide log that LogFormatted and LogWithReason reach, the
 * choice of temporary folder and the text helpers. WriteSample feeds every sink the same six
 * writes so their outputs can be compared. FileSink is also tested for refusing to write over
 * anything but a plain file of its own with one link, using a seam that changes the file
 * information it reads.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "core/system_function.h"
#include "core/temporary_folder.h"
#include "core/text.h"
#include "log/file_sink.h"
#include "log/logger.h"
#include "log/printf_sink.h"
#include "shared_with_driver/unique_resource.h"
#include "tests/unit/test_seams.h"
#include "tests/unit/test_support.h"

using namespace Vexa::Zephronix;

namespace {

// The explicit length keeps the NUL and the "b\n" after it: PrintfSink stops at the NUL, while
// FileSink writes all four bytes.
const std::string kNulMessage("a\0b\n", 4);

void WriteSample(Log::SinkInterface& sink) {
    // No line end is added: "no line end " runs straight into the next write's "Error: " prefix.
    sink.Write(LogLevel::Info, "Console logging enabled.\n");
    sink.Write(LogLevel::Warning, "no line end ");
    sink.Write(LogLevel::Error, "continues\n");
    // 7 is not one of the named levels, so it comes out as "Unknown".
    sink.Write(static_cast<LogLevel>(7), "seven\n");
    // An empty message still writes its "Info: " prefix, which is why the next line reads "Info:
    // Info: a".
    sink.Write(LogLevel::Info, "");
    sink.Write(LogLevel::Info, kNulMessage);
}

}  // namespace

TEST(Sinks, PrintfSinkWritesLevelAndMessageAndStopsAtNul) {
    ZmTest::TempDir dir;
    // stdout goes to a file while the capture lives, so what PrintfSink printed can be read back.
    ZmTest::StdoutCapture capture(dir.Path() / L"out.txt");
    Log::PrintfSink sink;
    WriteSample(sink);
    // The capture file is binary, so line ends arrive as the sink wrote them.
    EXPECT_EQ(capture.Text(),
              "Info: Console logging enabled.\nWarning: no line end Error: continues\n"
              "Unknown: seven\nInfo: Info: a");
}

TEST(Sinks, FileSinkWritesWholeMessagesWithCrLf) {
    ZmTest::TempDir dir;
    const auto path = dir.Path() / L"log \u00e9.txt";
    {
        auto sink = Log::FileSink::Open(path.wstring());
        ASSERT_TRUE(sink.HasValue());
        WriteSample(*sink.GetValue());
    }
    const char expected[] =
        "Info: Console logging enabled.\r\nWarning: no line end Error: continues\r\nUnknown: seven\r\n"
        "Info: Info: a\0b\r\n";
    // sizeof minus one drops only the array's terminating NUL, so the embedded NUL stays in the
    // expected text.
    EXPECT_EQ(ZmTest::ReadBytes(path), std::string(expected, sizeof expected - 1));
}

TEST(Sinks, FileSinkTruncatesAnEarlierLog) {
    ZmTest::TempDir dir;
    const auto path = dir.Path() / L"zephronix_manager.log";
    // The earlier content is longer than what is written next, so any tail left after "second"
    // would show the file was not truncated.
    ZmTest::WriteBytes(path, "an earlier run that wrote a much longer log\n");
    {
        auto sink = Log::FileSink::Open(path.wstring());
        ASSERT_TRUE(sink.HasValue());
        sink.GetValue()->Write(LogLevel::Info, "second\n");
    }
    EXPECT_EQ(ZmTest::ReadBytes(path), "Info: second\r\n");
}

// No file can be made: the Error names the path and Windows' reason, and nothing is made.
TEST(Sinks, FileSinkThatCannotOpenSaysWhereAndWhy) {
    ZmTest::TempDir dir;
    // A missing parent folder gives ERROR_PATH_NOT_FOUND, and a folder's path that ends with a
    // separator gives ERROR_INVALID_NAME.
    const std::pair<std::filesystem::path, unsigned long> cases[] = {
        {dir.Path() / L"missing" / L"x.log", ERROR_PATH_NOT_FOUND},
        {dir.Path().wstring() + L"\\", ERROR_INVALID_NAME},  // a folder's path, no file name
    };
    for (const auto& [path, code] : cases) {
        const auto sink = Log::FileSink::Open(path.wstring());
        ASSERT_TRUE(sink.HasError()) << path;
        EXPECT_EQ(sink.GetError().message, "Failed to open " + WideToUtf8(path.c_str()));
        EXPECT_EQ(sink.GetError().path, path);
        EXPECT_EQ(sink.GetError().code, code);
    }
    // The folder is still empty, so a failed open did not create the missing folder either.
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

// Only a plain file of the run's own with exactly one link is written. Whatever else stands at the
// log's name is left as it is, and the log goes to a new file beside it that the Warning names.
TEST(Sinks, FileSinkWritesBesideAnythingButAPlainFileOfItsOwnAndLeavesItAlone) {
    using Info = std::optional<BY_HANDLE_FILE_INFORMATION>;
    // What stands at the log's name before the open.
    enum class At { File, HardLink, Folder, ReadOnly, HeldOpen };
    struct Case {
        const char* what;
        At at;
        ZmTest::FileInformationChange::Change change;
        std::vector<std::string> clauses;  // what the Warning says of the path (one of them)
        unsigned long code;                // Windows' code that the Warning carries with the clause
    };
    // The seam cases change the BY_HANDLE_FILE_INFORMATION the sink reads (a reparse point, three
    // links, no link, nothing readable); nullptr leaves it as the system gives it.
    const std::vector<Case> cases = {
        {"hard link to another file", At::HardLink, nullptr, {"is not the file's only name (a hard link)"}, 0},
        {"folder", At::Folder, nullptr, {"is not a plain file"}, 0},
        // Wine run by root opens it for writing and shows the attribute; Windows refuses the open.
        {"read-only file", At::ReadOnly, nullptr, {"is read-only", "cannot be opened"}, 0},
        {"held open without write sharing", At::HeldOpen, nullptr, {"cannot be opened"}, ERROR_SHARING_VIOLATION},
        {"reparse point (seam: Wine makes none)",
         At::File,
         [](Info& i) { i->dwFileAttributes |= FILE_ATTRIBUTE_REPARSE_POINT; },
         {"is a link"},
         0},
        {"three links (seam)",
         At::File,
         [](Info& i) { i->nNumberOfLinks = 3; },
         {"is not the file's only name (a hard link)"},
         0},
        {"no link (seam)",
         At::File,
         [](Info& i) { i->nNumberOfLinks = 0; },
         {"is not the file's only name (a hard link)"},
         0},
        {"information unreadable (seam)", At::File, [](Info& i) { i.reset(); }, {"cannot be read"}, 0},
    };
    // The new file's name is zephronix_manager.{GUID}.log, with upper-case hex digits.
    const std::wregex newName(LR"(zephronix_manager\.\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\}\.log)");
    for (const Case& c : cases) {
        ZmTest::TempDir dir;
        const auto path = dir.Path() / L"zephronix_manager.log";
        const auto other = dir.Path() / L"precious.txt";
        // The hard link case points the log's name at this file, so its content shows whether the
        // sink wrote through the link.
        ZmTest::WriteBytes(other, "precious");
        UniqueHandle holder;
        switch (c.at) {
            case At::HardLink:
                ASSERT_TRUE(CreateHardLinkW(path.c_str(), other.c_str(), nullptr)) << c.what;
                break;
            case At::Folder:
                std::filesystem::create_directory(path);
                break;
            default:
                ZmTest::WriteBytes(path, "precious");
                break;
        }
        if (c.at == At::ReadOnly) {
            ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY)) << c.what;
        }
        if (c.at == At::HeldOpen) {
            // Shared for reading only, so any open for writing fails with ERROR_SHARING_VIOLATION.
            holder = UniqueHandle(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                              FILE_ATTRIBUTE_NORMAL, nullptr));
            ASSERT_TRUE(holder.Valid()) << c.what;
        }
        std::filesystem::path written;
        {
            // The seam lives only inside this block, so it no longer applies when the files are
            // read back.
            const ZmTest::FileInformationChange change(c.change);
            auto sink = Log::FileSink::Open(path.wstring());
            ASSERT_TRUE(sink.HasValue()) << c.what << ": " << sink.GetError().Line();
            written = sink.GetValue()->Path();
            EXPECT_EQ(written.parent_path(), dir.Path()) << c.what;
            EXPECT_TRUE(std::regex_match(written.filename().wstring(), newName)) << c.what;
            const auto& detour = sink.GetValue()->Detour();
            ASSERT_TRUE(detour.has_value()) << c.what;
            EXPECT_EQ(detour->severity, Severity::Warning) << c.what;
            // The Warning reads "The log is written to <new>: <old> <clause>", and the clause is
            // compared against the case's list.
            const std::string start =
                "The log is written to " + WideToUtf8(written.c_str()) + ": " + WideToUtf8(path.c_str()) + " ";
            ASSERT_EQ(detour->message.rfind(start, 0), 0u) << c.what << ": " << detour->message;
            const std::string clause = detour->message.substr(start.size());
            EXPECT_NE(std::find(c.clauses.begin(), c.clauses.end(), clause), c.clauses.end())
                << c.what << ": " << clause;
            // Windows' code is checked only where a case names one.
            if (c.code != 0) {
                EXPECT_EQ(detour->code, c.code) << c.what;
            }
            sink.GetValue()->Write(LogLevel::Info, "beside it\n");
        }
        EXPECT_EQ(ZmTest::ReadBytes(written), "Info: beside it\r\n") << c.what;
        // The holder is closed and the read-only attribute cleared before the original is read
        // back.
        holder = UniqueHandle();
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        // The folder must still be a folder, and any file at the name must still hold its old
        // content.
        if (c.at == At::Folder) {
            EXPECT_TRUE(std::filesystem::is_directory(path)) << c.what;
        } else {
            EXPECT_EQ(ZmTest::ReadBytes(path), "precious") << c.what;
        }
        EXPECT_EQ(ZmTest::ReadBytes(other), "precious") << c.what;
    }
}

// The default log's folder: GetTempPath2W where kernel32 has it (SYSTEM's C:\Windows\SystemTemp),
// else GetTempPathW, as under Wine 8, which has no GetTempPath2W.
TEST(Sinks, DefaultLogFolderComesFromGetTempPath2WWhereTheSystemHasIt) {
    // GetTempPath2W is looked up at run time; when kernel32 lacks it, GetTempPathW is the expected
    // choice.
    const auto second = SystemFunction<TemporaryFolderFunction>(L"kernel32.dll", "GetTempPath2W");
    const TemporaryFolderFunction expected = second == nullptr ? &GetTempPathW : second;
    EXPECT_EQ(PrivateTemporaryFolderFunction(), expected);
    EXPECT_EQ(PrivateTemporaryFolder(), TemporaryFolderFrom(expected));
    EXPECT_FALSE(PrivateTemporaryFolder().empty());

    const auto systemTemp = [](DWORD length, LPWSTR buffer) -> DWORD {
        const std::wstring folder = L"C:\\Windows\\SystemTemp\\";
        // Returns the count of characters copied when the folder fits the buffer, and 0 when it
        // does not.
        return folder.size() < length ? static_cast<DWORD>(folder.copy(buffer, length)) : 0;
    };
    EXPECT_EQ(TemporaryFolderFrom(systemTemp), L"C:\\Windows\\SystemTemp\\");
    EXPECT_EQ(TemporaryFolderFrom([](DWORD, LPWSTR) -> DWORD { return 0; }), L"");                  // none reported
    // A length larger than the buffer means the folder did not fit, and it gives an empty path, as
    // a 0 does.
    EXPECT_EQ(TemporaryFolderFrom([](DWORD length, LPWSTR) -> DWORD { return length + 5; }), L"");  // too long
}

TEST(Logger, HandsEachMessageToEverySinkInOrder) {
    ZmTest::TempDir dir;
    const auto first = dir.Path() / L"first.log";
    const auto second = dir.Path() / L"second.log";
    {
        // The logger lives only in this block, so its sinks are gone before the files are read
        // back.
        Logger logger;
        logger.AddSink(std::move(Log::FileSink::Open(first.wstring()).GetValue()));
        logger.Log(LogLevel::Info, "only first\n");
        // A sink added later gets only the messages logged after it was added, which is why "only
        // first" is missing from the second file.
        logger.AddSink(std::move(Log::FileSink::Open(second.wstring()).GetValue()));
        logger.Log(LogLevel::Warning, "both\n");
    }
    EXPECT_EQ(ZmTest::ReadBytes(first), "Info: only first\r\nWarning: both\r\n");
    EXPECT_EQ(ZmTest::ReadBytes(second), "Warning: both\r\n");
}

// The process's log is reached only by logging: a message with none set up goes nowhere, and a log
// set up while another lives (a capture inside a capture) takes the messages until it ends.
TEST(ProcessLog, TakesTheMessagesWhileItLivesThenHandsThemBack) {
    // No log is set up yet, so this message appears in no capture.
    LogFormatted(LogLevel::Info, "nowhere\n");
    ZmTest::LogCapture outer;
    LogFormatted(LogLevel::Info, "outer\n");
    {
        ZmTest::LogCapture inner;
        // LogWithReason appends Windows' text for the code and the code itself in parentheses,
        // here 5 for ERROR_ACCESS_DENIED.
        LogWithReason(LogLevel::Warning, Error("inner", ERROR_ACCESS_DENIED));
        EXPECT_EQ(inner.Lines(),
                  (std::vector<std::string>{"Warning: inner (" + WindowsText(ERROR_ACCESS_DENIED) + " 5)\n"}));
    }
    // Once the inner capture has ended the outer one takes messages again; the inner message never
    // reached it.
    LogFormatted(LogLevel::Error, "outer again\n");
    EXPECT_EQ(outer.Lines(), (std::vector<std::string>{"Info: outer\n", "Error: outer again\n"}));
}

TEST(Text, FormatStringAndUtf8Conversions) {
    EXPECT_EQ(FormatString("v%d.%d.%d\n", 1, 3, 11), "v1.3.11\n");
    EXPECT_EQ(FormatString("100%% done"), "100% done");
    const std::string empty;  // a literal "" is refused by the compiler's format check
    EXPECT_EQ(FormatString(empty.c_str()), "");
    const std::string big(5000, 'x');
    // A 5000-character argument must come back whole, followed by its length.
    EXPECT_EQ(FormatString("[%s] %zu", big.c_str(), big.size()), "[" + big + "] 5000");
    // A %c of 0 puts a NUL in the middle, and the result keeps its full length of 3.
    EXPECT_EQ(FormatString("%s%c%s", "a", 0, "b"), std::string("a\0b", 3));

    EXPECT_EQ(WideToUtf8(L""), "");
    EXPECT_EQ(WideToUtf8(L"C:\\Pf\u00e9\u65e5\\x"), "C:\\Pf\xc3\xa9\xe6\x97\xa5\\x");
    EXPECT_EQ(WideToUtf8(L"ab\0cd"), "ab");

    EXPECT_EQ(Utf8ToWide(""), L"");
    EXPECT_EQ(Utf8ToWide("C:\\Pf\xc3\xa9\xe6\x97\xa5\\x"), L"C:\\Pf\u00e9\u65e5\\x");
    // Given an explicit length, Utf8ToWide keeps the embedded NUL and the character after it.
    EXPECT_EQ(Utf8ToWide(std::string("a\0b", 3)), std::wstring(L"a\0b", 3));
    EXPECT_EQ(Utf8ToWide("a\xff"
                         "b"),
              L"a\ufffdb");  // an ill-formed byte is replaced, not dropped
}
