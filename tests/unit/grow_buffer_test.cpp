#include "shared_with_driver/grow_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace Vexa::Zephronix;

namespace {

// A text that the system reports as GetFullPathNameW does, and that grows by GROWTH characters
// after the first call that found the buffer too small, as a path or value may between two calls.
struct GrowingText {
    std::wstring text;
    size_t growth = 0;
    bool cutsLikeModuleName = false;  // GetModuleFileNameW: a cut text as long as the buffer
    int calls = 0;

    DWORD operator()(wchar_t* buffer, DWORD capacity) {
        ++calls;
        if (text.size() < capacity) {
            std::memcpy(buffer, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
            return static_cast<DWORD>(text.size());
        }
        const DWORD needed = static_cast<DWORD>(text.size() + 1);
        if (cutsLikeModuleName) {
            std::memcpy(buffer, text.c_str(), (capacity - 1) * sizeof(wchar_t));
            buffer[capacity - 1] = L'\0';
        }
        text.append(growth, L'g');
        growth = 0;
        return cutsLikeModuleName ? capacity : needed;
    }
};

}  // namespace

TEST(GrowBuffer, TextIsReadWholeWhateverItsLengthAndGrowth) {
    struct Case {
        const char* what;
        size_t length;
        size_t growth;
        bool cuts;
        std::optional<size_t> read;  // the length read; none: a failure
    };
    const Case cases[] = {
        {"fits the first buffer", 10, 0, false, 10},
        {"one longer than the first buffer", MAX_PATH + 1, 0, false, MAX_PATH + 1},
        {"grows between the calls", 2000, 5000, false, 7000},
        {"cut like a module name, longer than 1,023", 1500, 0, true, 1500},
        {"cut like a module name, as long as Windows' longest path", 32767, 0, true, 32767},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GrowingText call{std::wstring(c.length, L'p'), c.growth, c.cuts};
        const std::optional<std::wstring> read = GrowText(std::ref(call));
        ASSERT_EQ(read.has_value(), c.read.has_value());
        if (read) {
            EXPECT_EQ(read->size(), *c.read);
            EXPECT_EQ(*read, call.text);
        }
        EXPECT_LE(call.calls, kGrowAttempts);
    }
}

TEST(GrowBuffer, FailureAndEndlessGrowthAreNothing) {
    EXPECT_EQ(GrowText([](wchar_t*, DWORD) { return DWORD{0}; }), std::nullopt);
    int calls = 0;
    const auto alwaysLonger = [&calls](wchar_t*, DWORD capacity) {
        ++calls;
        return capacity + 1;
    };
    EXPECT_EQ(GrowText(alwaysLonger), std::nullopt);
    EXPECT_EQ(calls, kGrowAttempts);
}

// Bytes of RegQueryValueExW's shape: asked again at the reported size, or at twice the buffer when
// the call reports less; any other status ends it with nothing.
TEST(GrowBuffer, BytesGrowToTheReportedSizeAndStopAtOtherFailures) {
    std::vector<std::uint8_t> wanted(300, 7);
    int calls = 0;
    const auto growing = [&](BYTE* data, DWORD& size) -> LSTATUS {
        ++calls;
        if (size < wanted.size()) {
            size = static_cast<DWORD>(wanted.size());
            if (calls == 1) {
                wanted.resize(wanted.size() + 1000, 8);  // grows before the next call
            }
            return ERROR_MORE_DATA;
        }
        std::memcpy(data, wanted.data(), wanted.size());
        size = static_cast<DWORD>(wanted.size());
        return ERROR_SUCCESS;
    };
    std::vector<std::uint8_t> bytes;
    EXPECT_EQ(GrowBytes(bytes, growing), ERROR_SUCCESS);
    EXPECT_EQ(bytes, wanted);
    EXPECT_EQ(calls, 3);

    bytes.assign(3, 1);
    const auto reportsNothing = [](BYTE*, DWORD& size) -> LSTATUS {
        size = 0;  // says too small, without a size
        return ERROR_INSUFFICIENT_BUFFER;
    };
    EXPECT_EQ(GrowBytes(bytes, reportsNothing), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_TRUE(bytes.empty());

    bytes.assign(3, 1);
    EXPECT_EQ(GrowBytes(bytes, [](BYTE*, DWORD&) -> LSTATUS { return ERROR_ACCESS_DENIED; }), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(bytes.empty());
}
