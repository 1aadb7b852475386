#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/text.h"
#include "log/file_sink.h"
#include "log/logger.h"
#include "log/printf_sink.h"
#include "tests/unit/test_seams.h"
#include "tests/unit/test_support.h"

using namespace Vexa::Zephronix;

namespace {

const std::string kNulMessage("a\0b\n", 4);

void WriteSample(Log::SinkInterface& sink) {
    sink.Write(LogLevel::Info, "Console logging enabled.\n");
    sink.Write(LogLevel::Warning, "no line end ");
    sink.Write(LogLevel::Error, "continues\n");
    sink.Write(static_cast<LogLevel>(7), "seven\n");
    sink.Write(LogLevel::Info, "");
    sink.Write(LogLevel::Info, kNulMessage);
}

}  // namespace

TEST(Sinks, PrintfSinkWritesLevelAndMessageAndStopsAtNul) {
    ZmTest::TempDir dir;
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
    EXPECT_EQ(ZmTest::ReadBytes(path), std::string(expected, sizeof expected - 1));
}

TEST(Sinks, FileSinkTruncatesAnEarlierLog) {
    ZmTest::TempDir dir;
    const auto path = dir.Path() / L"zephronix_manager.log";
    ZmTest::WriteBytes(path, "an earlier run that wrote a much longer log\n");
    {
        auto sink = Log::FileSink::Open(path.wstring());
        ASSERT_TRUE(sink.HasValue());
        sink.GetValue()->Write(LogLevel::Info, "second\n");
    }
    EXPECT_EQ(ZmTest::ReadBytes(path), "Info: second\r\n");
}

TEST(Sinks, FileSinkThatCannotOpenSaysWhereAndWhy) {
    ZmTest::TempDir dir;
    const auto path = dir.Path() / L"missing" / L"x.log";
    const auto sink = Log::FileSink::Open(path.wstring());
    ASSERT_TRUE(sink.HasError());
    EXPECT_EQ(sink.GetError().message, "Failed to open " + WideToUtf8(path.c_str()));
    EXPECT_EQ(sink.GetError().path, path);
    EXPECT_EQ(sink.GetError().code, static_cast<unsigned long>(ERROR_PATH_NOT_FOUND));
}

// Only a plain file with exactly one link is written; anything else is refused before it is cut,
// so the file that a link leads to keeps its bytes.
TEST(Sinks, FileSinkRefusesAnythingButAPlainFileWithOneLinkAndLeavesItAlone) {
    using Info = std::optional<BY_HANDLE_FILE_INFORMATION>;
    struct Case {
        const char* what;
        bool hardLink;  // the log path is a second name of another file
        ZmTest::FileInformationChange::Change change;
    };
    const std::vector<Case> cases = {
        {"hard link to another file", true, nullptr},
        {"reparse point (seam: Wine makes none)", false,
         [](Info& i) { i->dwFileAttributes |= FILE_ATTRIBUTE_REPARSE_POINT; }},
        {"three links (seam)", false, [](Info& i) { i->nNumberOfLinks = 3; }},
        {"no link (seam)", false, [](Info& i) { i->nNumberOfLinks = 0; }},
        {"information unreadable (seam)", false, [](Info& i) { i.reset(); }},
    };
    for (const Case& c : cases) {
        ZmTest::TempDir dir;
        const auto path = dir.Path() / L"zephronix_manager.log";
        const auto other = dir.Path() / L"precious.txt";
        ZmTest::WriteBytes(other, "precious");
        if (c.hardLink) {
            ASSERT_TRUE(CreateHardLinkW(path.c_str(), other.c_str(), nullptr)) << c.what;
        } else {
            ZmTest::WriteBytes(path, "precious");
        }
        const ZmTest::FileInformationChange change(c.change);
        const auto sink = Log::FileSink::Open(path.wstring());
        ASSERT_TRUE(sink.HasError()) << c.what;
        EXPECT_EQ(sink.GetError().message, "Failed to open " + WideToUtf8(path.c_str())) << c.what;
        EXPECT_EQ(ZmTest::ReadBytes(path), "precious") << c.what;
        EXPECT_EQ(ZmTest::ReadBytes(other), "precious") << c.what;
    }
}

TEST(Logger, HandsEachMessageToEverySinkInOrder) {
    ZmTest::TempDir dir;
    const auto first = dir.Path() / L"first.log";
    const auto second = dir.Path() / L"second.log";
    {
        Logger logger;
        logger.AddSink(std::move(Log::FileSink::Open(first.wstring()).GetValue()));
        logger.Log(LogLevel::Info, "only first\n");
        logger.AddSink(std::move(Log::FileSink::Open(second.wstring()).GetValue()));
        logger.Log(LogLevel::Warning, "both\n");
    }
    EXPECT_EQ(ZmTest::ReadBytes(first), "Info: only first\r\nWarning: both\r\n");
    EXPECT_EQ(ZmTest::ReadBytes(second), "Warning: both\r\n");
}

TEST(Text, FormatStringAndUtf8Conversions) {
    EXPECT_EQ(FormatString("v%d.%d.%d\n", 1, 3, 11), "v1.3.11\n");
    EXPECT_EQ(FormatString("100%% done"), "100% done");
    const std::string empty;  // a literal "" is refused by the compiler's format check
    EXPECT_EQ(FormatString(empty.c_str()), "");
    const std::string big(5000, 'x');
    EXPECT_EQ(FormatString("[%s] %zu", big.c_str(), big.size()), "[" + big + "] 5000");
    EXPECT_EQ(FormatString("%s%c%s", "a", 0, "b"), std::string("a\0b", 3));

    EXPECT_EQ(WideToUtf8(L""), "");
    EXPECT_EQ(WideToUtf8(L"C:\\Pf\u00e9\u65e5\\x"), "C:\\Pf\xc3\xa9\xe6\x97\xa5\\x");
    EXPECT_EQ(WideToUtf8(L"ab\0cd"), "ab");

    EXPECT_EQ(Utf8ToWide(""), L"");
    EXPECT_EQ(Utf8ToWide("C:\\Pf\xc3\xa9\xe6\x97\xa5\\x"), L"C:\\Pf\u00e9\u65e5\\x");
    EXPECT_EQ(Utf8ToWide(std::string("a\0b", 3)), std::wstring(L"a\0b", 3));
    EXPECT_EQ(Utf8ToWide("a\xff"
                         "b"),
              L"a\ufffdb");  // an ill-formed byte is replaced, not dropped
}
