#include <gtest/gtest.h>

#include <string>

#include "log/file_sink.h"
#include "log/format.h"
#include "log/logger.h"
#include "log/printf_sink.h"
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
        Log::FileSink sink(path.wstring());
        WriteSample(sink);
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
        Log::FileSink sink(path.wstring());
        sink.Write(LogLevel::Info, "second\n");
    }
    EXPECT_EQ(ZmTest::ReadBytes(path), "Info: second\r\n");
}

TEST(Sinks, FileSinkThatCannotOpenThrowsWithThePath) {
    ZmTest::TempDir dir;
    const auto path = dir.Path() / L"missing" / L"x.log";
    try {
        Log::FileSink sink(path.wstring());
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Error: Failed to open " + WideToUtf8(path.c_str()) + "\n");
    }
}

TEST(Sinks, FileSinkRefusesAReparsePointAndLeavesItsTargetAlone) {
    ZmTest::TempDir dir;
    const auto path = dir.Path() / L"zephronix_manager.log";
    ZmTest::WriteBytes(path, "precious");
    const auto asLink = [](HANDLE) -> DWORD { return FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_REPARSE_POINT; };
    try {
        Log::FileSink sink(path.wstring(), asLink);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Error: Failed to open " + WideToUtf8(path.c_str()) + "\n");
    }
    EXPECT_EQ(ZmTest::ReadBytes(path), "precious");
}

TEST(Logger, HandsEachMessageToEverySinkInOrder) {
    ZmTest::TempDir dir;
    const auto first = dir.Path() / L"first.log";
    const auto second = dir.Path() / L"second.log";
    {
        Logger logger;
        logger.AddSink(std::make_unique<Log::FileSink>(first.wstring()));
        logger.Log(LogLevel::Info, "only first\n");
        logger.AddSink(std::make_unique<Log::FileSink>(second.wstring()));
        logger.Log(LogLevel::Warning, "both\n");
    }
    EXPECT_EQ(ZmTest::ReadBytes(first), "Info: only first\r\nWarning: both\r\n");
    EXPECT_EQ(ZmTest::ReadBytes(second), "Warning: both\r\n");
}

TEST(Text, FormatStringAndUtf8Conversions) {
    EXPECT_EQ(FormatString("v%d.%d.%d\n", 1, 3, 11), "v1.3.11\n");
    EXPECT_EQ(FormatString("100%% done"), "100% done");
    EXPECT_EQ(FormatString(""), "");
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
