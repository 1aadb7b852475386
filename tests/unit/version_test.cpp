#include "core/version.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/version_report.h"
#include "core/text.h"
#include "core/version_block.h"

#include "tests/unit/test_support.h"

using namespace Vexa::Zephronix;

// This program carries the utility's own version resource (payload/resources.rc).
TEST(Version, ReadsTheFileVersionOfTheOwnImage) {
    const auto version = ReadVersion();
    ASSERT_TRUE(version.HasValue()) << version.GetError().message;
    EXPECT_EQ(version.GetValue().major, 1);
    EXPECT_EQ(version.GetValue().minor, 3);
    EXPECT_EQ(version.GetValue().patch, 11);
    EXPECT_EQ(version.GetValue().build, 0);

    ZmTest::LogCapture log;
    ReportVersion();
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"Info: v1.3.11\n", "Info: \n"}));
}

namespace {

// The version resource of this program, as compiled.
std::string OwnVersionBlock() {
    HRSRC resource = FindResourceW(nullptr, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(16));  // RT_VERSION
    const void* data = resource ? LockResource(LoadResource(nullptr, resource)) : nullptr;
    return data ? std::string(static_cast<const char*>(data), SizeofResource(nullptr, resource)) : std::string();
}

void PutWord(std::string& block, size_t offset, std::uint16_t word) { std::memcpy(&block[offset], &word, sizeof word); }

}  // namespace

// The block starts with its length, its value's length and its type (16 bits each), then the key
// "VS_VERSION_INFO" with its null (bytes 6 to 37), then the fixed file information at byte 40.
TEST(Version, FixedFileInformationIsTakenOnlyFromAWellFormedBlock) {
    const std::string own = OwnVersionBlock();
    ASSERT_GT(own.size(), 92u);
    const auto changed = [&own](const std::function<void(std::string&)>& change) {
        std::string block = own;
        change(block);
        return block;
    };
    struct Case {
        const char* what;
        std::string block;
        bool valid;
    };
    const std::vector<Case> cases = {
        {"as compiled", own, true},
        {"the fixed file information ends the block", changed([](std::string& b) { PutWord(b, 0, 92); }), true},
        {"empty", "", false},
        {"header only", own.substr(0, 6), false},
        {"cut inside the fixed file information", own.substr(0, 91), false},
        {"block longer than the resource", changed([](std::string& b) { PutWord(b, 0, 0xffff); }), false},
        {"block length ends inside the value", changed([](std::string& b) { PutWord(b, 0, 91); }), false},
        {"value length too small", changed([](std::string& b) { PutWord(b, 2, 51); }), false},
        {"no value", changed([](std::string& b) { PutWord(b, 2, 0); }), false},
        {"another key", changed([](std::string& b) { b[6] = 'W'; }), false},
        {"key without its null", changed([](std::string& b) { b[36] = 'X'; }), false},
        {"signature changed", changed([](std::string& b) { b[40] ^= 1; }), false},
    };
    for (const Case& c : cases) {
        const auto info = FixedFileInfo(c.block.data(), c.block.size());
        ASSERT_EQ(info.has_value(), c.valid) << c.what;
        if (info) {
            EXPECT_EQ(info->dwFileVersionMS, 0x00010003u) << c.what;
            EXPECT_EQ(info->dwFileVersionLS, 0x000b0000u) << c.what;
        }
    }
}

// The texts of the first string table, as Apps & features shows the publisher; a block cut short
// anywhere gives a text only while the text itself lies whole within it.
TEST(Version, TextsAreTakenFromTheFirstStringTable) {
    const auto publisher = ReadVersionString(L"CompanyName");
    ASSERT_TRUE(publisher.HasValue()) << publisher.GetError().message;
    EXPECT_EQ(publisher.GetValue(), L"Vexa Systems");
    EXPECT_EQ(ReadRelease().GetValue(), L"1.3.11");
    EXPECT_TRUE(ReadVersionString(L"NoSuchName").HasError());

    const std::string own = OwnVersionBlock();
    struct Case {
        const wchar_t* name;
        std::optional<std::wstring> text;
    };
    const std::vector<Case> cases = {
        {L"CompanyName", L"Vexa Systems"},
        {L"ProductVersion", L"1.3.11"},
        {L"FileDescription", L"ZEPHRONIX Force Feedback Manager"},
        {L"Translation", std::nullopt},  // in VarFileInfo, not a string table
        {L"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VersionString(own.data(), own.size(), c.name), c.text) << WideToUtf8(c.name);
    }
    // Cut at every length: never read past the end, and a text found is the whole text.
    for (size_t size = 0; size < own.size(); ++size) {
        const std::string cut = own.substr(0, size);
        const auto text = VersionString(cut.data(), cut.size(), L"CompanyName");
        EXPECT_TRUE(!text || *text == L"Vexa Systems") << size;
    }
    EXPECT_EQ(VersionString(nullptr, 100, L"CompanyName"), std::nullopt);
}
