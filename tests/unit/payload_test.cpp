/*
 * Checks that the payload table names the two SDK DLLs and that LoadResourceBytes returns each one
 * byte for byte as the build wrote it to disk. The expected bytes are read from the build tree,
 * which is found from this test exe's own path. Missing names or types must fail with a message
 * that repeats the caller's spelling and a Windows resource error code, and an empty resource must
 * load as an empty vector.
 */
#include "core/payload.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cwctype>
#include <filesystem>
#include <string>
#include <vector>

#include "core/text.h"
#include "tests/unit/test_support.h"

using namespace Vexa::Zephronix;

namespace {

// The build tree, seen from Wine through drive Z:: this program is its tests\unit_tests.exe.
std::filesystem::path BuildDir() {
    // The buffer has room for four MAX_PATH. The string is then cut to the length
    // GetModuleFileNameW reports, which leaves out the terminating null.
    std::wstring path(MAX_PATH * 4, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    // Two parents up: past the exe's name, then past its tests folder.
    return std::filesystem::path(path).parent_path().parent_path();
}

std::vector<std::uint8_t> FileBytes(const std::filesystem::path& path) {
    const std::string bytes = ZmTest::ReadBytes(path);
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace

TEST(Payload, TableNamesBothDllsTheX64OneFirst) {
    ASSERT_EQ(PayloadFiles.size(), 2u);
    EXPECT_EQ(PayloadFiles[0].name, L"zephronix_sdk_x64.dll");
    EXPECT_EQ(PayloadFiles[1].name, L"zephronix_sdk_x86.dll");
    EXPECT_EQ(PayloadFiles[0].type, ResourceType::Dll);
    EXPECT_EQ(PayloadFiles[1].type, ResourceType::Dll);
}

TEST(Payload, LoadsEachDllAsTheBuildProducedItInAnyLetterCase) {
    const std::filesystem::path build = BuildDir();
    const std::filesystem::path files[] = {build / L"payload" / L"zephronix_sdk_x64.dll",
                                           build / L"x86" / L"payload" / L"zephronix_sdk_x86.dll"};
    // files[i] is paired with PayloadFiles[i], so this relies on the table's x64-first order
    // checked above.
    for (size_t i = 0; i < PayloadFiles.size(); ++i) {
        const std::vector<std::uint8_t> expected = FileBytes(files[i]);
        ASSERT_GT(expected.size(), 1024u) << files[i].string();
        std::wstring upper = PayloadFiles[i].name;
        // An upper-cased copy of the name must find the same resource, so the lookup ignores
        // letter case.
        for (wchar_t& c : upper) c = static_cast<wchar_t>(towupper(c));
        for (const std::wstring& name : {PayloadFiles[i].name, upper}) {
            auto bytes = LoadResourceBytes(name, PayloadFiles[i].type);
            ASSERT_TRUE(bytes.HasValue()) << bytes.GetError().message;
            EXPECT_TRUE(bytes.GetValue() == expected) << files[i].string() << " as " << WideToUtf8(name.c_str());
        }
    }
    // The two entries must load different bytes, so neither name resolves to the other's resource.
    EXPECT_FALSE(LoadResourceBytes(PayloadFiles[0].name, ResourceType::Dll).GetValue() ==
                 LoadResourceBytes(PayloadFiles[1].name, ResourceType::Dll).GetValue());
}

TEST(Payload, MissingResourceNamesItAsTheCallerWroteIt) {
    struct Case {
        std::wstring name;
        ResourceType type;
        std::string message;
    };
    // The message keeps the name exactly as passed, case and non-ASCII letters included. Type
    // values outside the named ones print no type name, so the message ends in "of type ".
    const Case cases[] = {
        {L"zephronix_sdk_x65.dll", ResourceType::Dll, "Unable to find resource: zephronix_sdk_x65.dll of type dll"},
        {L"Z\u00e9PHRONIX.dll", ResourceType::Dll, "Unable to find resource: Z\xc3\xa9PHRONIX.dll of type dll"},
        {L"zephronix_sdk_x64.dll", static_cast<ResourceType>(1),
         "Unable to find resource: zephronix_sdk_x64.dll of type "},
        {L"ZEPHRONIX_SDK_X86.DLL", static_cast<ResourceType>(-1),
         "Unable to find resource: ZEPHRONIX_SDK_X86.DLL of type "},
    };
    for (const Case& c : cases) {
        const auto result = LoadResourceBytes(c.name, c.type);
        ASSERT_TRUE(result.HasError()) << c.message;
        EXPECT_FALSE(result.HasValue());
        EXPECT_EQ(result.GetError().message, c.message);
        // Windows' reason: no such name, or no such type.
        EXPECT_TRUE(result.GetError().code == ERROR_RESOURCE_NAME_NOT_FOUND ||
                    result.GetError().code == ERROR_RESOURCE_TYPE_NOT_FOUND)
            << result.GetError().code;
    }
}

TEST(Payload, EmptyResourceGivesAnEmptyVector) {
    // tests/unit/test_resources.rc gives this program a "DLL" resource of no bytes.
    const auto result = LoadResourceBytes(L"zm_test_empty.dll", ResourceType::Dll);
    ASSERT_TRUE(result.HasValue()) << result.GetError().message;
    EXPECT_TRUE(result.GetValue().empty());
}
