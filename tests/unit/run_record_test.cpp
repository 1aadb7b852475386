#include "record/run_record.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/machine_key.h"
#include "shared_with_driver/unique_resource.h"

using namespace Vexa::Zephronix;

namespace {

constexpr wchar_t kTestKey[] = L"SOFTWARE\\ZephronixUnitTests\\Saved";
constexpr wchar_t kSlot[] = L"TestKey";

// The texts of a key and of its subkey "Below", by name ("Below\\NAME" for the subkey's); nothing
// when the key is missing.
std::optional<std::map<std::wstring, std::wstring>> Contents() {
    RegistryKey key;
    if (OpenMachineKey(kTestKey, KEY_READ, key) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    std::map<std::wstring, std::wstring> contents;
    const auto read = [&contents](HKEY from, const std::wstring& prefix) {
        for (DWORD index = 0;; ++index) {
            wchar_t name[256] = {};
            DWORD nameLength = 256;
            wchar_t data[256] = {};
            DWORD size = sizeof data - sizeof(wchar_t);
            DWORD type = 0;
            if (RegEnumValueW(from, index, name, &nameLength, nullptr, &type, reinterpret_cast<BYTE*>(data), &size) !=
                ERROR_SUCCESS) {
                return;
            }
            contents[prefix + name] = std::to_wstring(type) + L":" + data;
        }
    };
    read(key.Get(), L"");
    RegistryKey below;
    if (RegOpenKeyExW(key.Get(), L"Below", 0, KEY_READ, below.Receive()) == ERROR_SUCCESS) {
        contents[L"Below"] = L"";
        read(below.Get(), L"Below\\");
    }
    return contents;
}

void SetText(const wchar_t* subKey, const wchar_t* name, const std::wstring& text) {
    RegistryKey key;
    const std::wstring path = subKey == nullptr ? kTestKey : std::wstring(kTestKey) + L"\\" + subKey;
    RemovedLinks links;
    ASSERT_EQ(CreateMachineKey(path.c_str(), KEY_ALL_ACCESS, key, links), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key.Get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                             static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
}

class SavedKey : public ::testing::Test {
protected:
    void SetUp() override { DeleteMachineKey(L"SOFTWARE\\ZephronixUnitTests", links_); }
    void TearDown() override {
        DeleteMachineKey(L"SOFTWARE\\ZephronixUnitTests", links_);
        if (auto record = RunRecord::Find()) {
            EXPECT_TRUE(record->End().HasValue());
        }
    }
    RemovedLinks links_;
};

// The tests stay in the fixture's anonymous namespace: a test class derived from a type of that
// namespace outside it has a base of another linkage, which GCC rejects once the file is compiled
// as part of a unity batch.
// What an install writes for Windows goes back exactly as it was: values, subkeys, and no key
// where there was none.
TEST_F(SavedKey, IsPutBackExactlyAsItWas) {
    struct Case {
        const char* what;
        bool there;  // the key is there when it is saved
    };
    for (const Case& c : {Case{"a key that was there", true}, Case{"no key", false}}) {
        DeleteMachineKey(kTestKey, links_);
        if (c.there) {
            SetText(nullptr, L"DisplayName", L"before");
            SetText(nullptr, L"Kept", L"as it was");
            SetText(L"Below", L"Inner", L"inner text");
        }
        const auto before = Contents();
        auto record = RunRecord::Begin(L"install");
        ASSERT_TRUE(record.HasValue()) << c.what;
        ASSERT_TRUE(record.GetValue().SaveKey(kSlot, kTestKey).HasValue()) << c.what;

        // The run writes over it: a value changed, one added, the subkey gone.
        SetText(nullptr, L"DisplayName", L"after");
        SetText(nullptr, L"Added", L"new");
        RegistryKey key;
        ASSERT_EQ(OpenMachineKey(kTestKey, KEY_ALL_ACCESS, key), ERROR_SUCCESS);
        RegDeleteTreeW(key.Get(), L"Below");
        key = RegistryKey();

        // The record of a killed run is found again by the next run, which puts the key back.
        auto found = RunRecord::Find();
        ASSERT_TRUE(found.has_value()) << c.what;
        EXPECT_TRUE(found->RestoreKey(kSlot, kTestKey).HasValue()) << c.what;
        EXPECT_EQ(Contents(), before) << c.what;
        EXPECT_TRUE(found->End().HasValue());
    }
}

TEST_F(SavedKey, AKeyThatWasNeverSavedIsLeftAlone) {
    SetText(nullptr, L"DisplayName", L"written by somebody");
    const auto before = Contents();
    auto record = RunRecord::Begin(L"install");
    ASSERT_TRUE(record.HasValue());
    EXPECT_TRUE(record.GetValue().RestoreKey(kSlot, kTestKey).HasValue());
    EXPECT_EQ(Contents(), before);
    EXPECT_TRUE(record.GetValue().End().HasValue());
}

// Each switch comes back as the pair that was added, in order, one at whose target nothing stood
// (no roll-back copy: an empty name, which a list of texts cannot hold as it is) included, from the
// record that the next run finds.
TEST(RecordedSwitches, ComeBackAsThePairsAdded) {
    const std::vector<RunRecord::Switch> added = {
        {L"C:\\z\\zephronix_sdk_x64.dll", L""},
        {L"C:\\z\\zephronix_sdk_x86.dll", L"C:\\z\\zephronix_sdk_x86.dll.{6F9619FF-8B86-D011-B42D-00C04FC964FF}.old"},
        {L"C:\\z\\zephronix_manager.exe", L""},
    };
    auto record = RunRecord::Begin(L"install");
    ASSERT_TRUE(record.HasValue());
    for (const RunRecord::Switch& one : added) {
        ASSERT_TRUE(record.GetValue().AddSwitch(one).HasValue());
    }
    const auto found = RunRecord::Find();
    ASSERT_TRUE(found.has_value());
    std::vector<std::pair<std::wstring, std::wstring>> expected;
    std::vector<std::pair<std::wstring, std::wstring>> read;
    for (const RunRecord::Switch& one : added) {
        expected.emplace_back(one.target, one.rollBack);
    }
    for (const RunRecord::Switch& one : found->Switches()) {
        read.emplace_back(one.target, one.rollBack);
    }
    EXPECT_EQ(read, expected);
    EXPECT_TRUE(record.GetValue().End().HasValue());
}

}  // namespace
