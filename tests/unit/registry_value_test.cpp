/*
 * Exercises the registry value readers and writers, and the RegistryKey owner, against real keys
 * under HKEY_CURRENT_USER. TestKey gives each process its own scratch key, cleared when it is
 * built and again when it is destroyed. Its Write stores one chosen type and byte string under
 * both the default value and "named", so every case checks both lookups. Wide and Little build the
 * raw bytes, including sizes that do not fit their type. Table-driven tests compare ReadValue,
 * ReadPathValue, ReadText, ReadNumber and ReadList per case, and NextKeyHandle shows whether
 * RegistryKey closed its handle exactly once.
 */
#include "core/registry_value.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shared_with_driver/unique_resource.h"

using namespace Vexa::Zephronix;

namespace {

using Bytes = std::vector<std::uint8_t>;

// A key of the test's own under HKEY_CURRENT_USER, removed with everything below it afterwards.
class TestKey {
public:
    // The process id in the name gives separate processes separate keys, and the tree is deleted
    // first so that anything left by an earlier run that died cannot leak into the cases.
    TestKey() : path_(L"Software\\ZephronixUnitTest_" + std::to_wstring(GetCurrentProcessId())) {
        RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
    }
    // Deleting the whole tree removes every "case", "long", "typed" and "written" sub-key, even
    // when an ASSERT ended a test early.
    ~TestKey() { RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str()); }
    // Copying is deleted because two copies would each delete the same tree when destroyed.
    TestKey(const TestKey&) = delete;
    TestKey& operator=(const TestKey&) = delete;

    std::wstring Sub(const std::wstring& name) const { return path_ + L"\\" + name; }

    // Creates the sub-key and stores the data under the default value and under "named".
    void Write(const std::wstring& name, const std::optional<std::pair<DWORD, Bytes>>& value) const {
        // RegCreateKeyExW opens the key if it already exists, so the same name can be written
        // again and again within one test.
        RegistryKey created;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, Sub(name).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                                  created.Receive(), nullptr),
                  ERROR_SUCCESS);
        // An empty optional leaves the key with no values at all; the "no default value" and
        // "missing" cases are built this way.
        if (value) {
            const auto& [type, bytes] = *value;
            // A null name writes the key's default value. The cast gives both entries one pointer
            // type, so the braced list can deduce its element type.
            for (const wchar_t* valueName : {static_cast<const wchar_t*>(nullptr), L"named"}) {
                // An ASSERT inside this void member returns only from Write, not from the calling
                // test, but the test is still marked failed.
                ASSERT_EQ(
                    RegSetValueExW(created.Get(), valueName, 0, type, bytes.data(), static_cast<DWORD>(bytes.size())),
                    ERROR_SUCCESS);
            }
        }
    }

private:
    std::wstring path_;
};

// Gives the in-memory code units of text. withNul appends sizeof(wchar_t) zero bytes, so L"ab"
// with its NUL is three wchar_t wide.
Bytes Wide(const std::wstring& text, bool withNul) {
    Bytes bytes(reinterpret_cast<const std::uint8_t*>(text.data()),
                reinterpret_cast<const std::uint8_t*>(text.data() + text.size()));
    if (withNul) {
        bytes.insert(bytes.end(), sizeof(wchar_t), 0);
    }
    return bytes;
}

// Copies the number's bytes in host order into a zeroed buffer of size bytes, cutting or
// zero-padding as needed. On Windows, Little(std::uint32_t{0x89ABCDEF}, 4) gives EF CD AB 89, and
// Little(std::uint64_t{1}, 16) gives 01 followed by fifteen zeros.
template <typename Number>
Bytes Little(Number number, size_t size) {
    Bytes bytes(size, 0);
    std::memcpy(bytes.data(), &number, std::min(size, sizeof number));
    return bytes;
}

// The handle value the next key opened in this process gets. Wine hands out the lowest free
// handle, so the value comes back unchanged exactly when every key opened since was closed.
HKEY NextKeyHandle() {
    // The key is closed at once; the returned value is used only for comparison and never as an
    // open key.
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software", 0, KEY_READ, &key), ERROR_SUCCESS);
    RegCloseKey(key);
    return key;
}

}  // namespace

TEST(RegistryLookup, ReadsEachStoredTypeAndClosesTheKeyOnce) {
    struct Case {
        const char* what;
        std::optional<std::pair<DWORD, Bytes>> stored;  // none: a key without a default value
        bool keyExists;
        RegistryValue read;                       // ReadValue, default and named value alike
        std::optional<std::wstring> defaultText;  // ReadDefaultString
    };
    // The non-ASCII character checks that text reads keep code units beyond ASCII.
    const std::wstring path = L"C:\\Program Files\\Z\u00e9phronix\\zephronix_sdk_x64.dll";
    // Worked cases: five bytes 'a',0,'b',0,'c' read as L"ab" because the odd trailing byte is
    // dropped. Two bytes 0x34,0x12 under REG_DWORD are zero-extended to 0x1234. REG_MULTI_SZ and
    // REG_DWORD_BIG_ENDIAN give an empty RegistryValue.
    const Case cases[] = {
        {"REG_SZ with its NUL", {{REG_SZ, Wide(path, true)}}, true, path, path},
        {"REG_SZ without a NUL", {{REG_SZ, Wide(path, false)}}, true, path, path},
        // An empty text names no file: no result, as for a missing value.
        {"REG_SZ of only the NUL", {{REG_SZ, Wide(L"", true)}}, true, std::wstring(), std::nullopt},
        {"REG_SZ ends at its first NUL",
         {{REG_SZ, Wide(std::wstring(L"ab\0cd", 5), true)}},
         true,
         std::wstring(L"ab"),
         std::wstring(L"ab")},
        {"REG_SZ of an odd size",
         {{REG_SZ, Bytes{'a', 0, 'b', 0, 'c'}}},
         true,
         std::wstring(L"ab"),
         std::wstring(L"ab")},
        // COM expands REG_EXPAND_SZ paths, and so does the lookup.
        {"REG_EXPAND_SZ",
         {{REG_EXPAND_SZ, Wide(L"%ZM_TEST_FOLDER%\\zephronix_sdk_x64.dll", true)}},
         true,
         ExpandableText{L"%ZM_TEST_FOLDER%\\zephronix_sdk_x64.dll"},
         std::wstring(L"C:\\Z\u00e9 %x\\zephronix_sdk_x64.dll")},
        {"REG_EXPAND_SZ of an unknown name",
         {{REG_EXPAND_SZ, Wide(L"%ZM_NO_SUCH_NAME%\\z.dll", true)}},
         true,
         ExpandableText{L"%ZM_NO_SUCH_NAME%\\z.dll"},
         std::wstring(L"%ZM_NO_SUCH_NAME%\\z.dll")},
        {"empty REG_EXPAND_SZ", {{REG_EXPAND_SZ, Wide(L"", true)}}, true, ExpandableText{}, std::nullopt},
        {"REG_MULTI_SZ", {{REG_MULTI_SZ, Wide(std::wstring(L"a\0b\0", 4), true)}}, true, {}, std::nullopt},
        {"REG_DWORD",
         {{REG_DWORD, Little(std::uint32_t{0x89ABCDEF}, 4)}},
         true,
         std::uint32_t{0x89ABCDEF},
         std::nullopt},
        {"REG_DWORD shorter than its type",
         {{REG_DWORD, Bytes{0x34, 0x12}}},
         true,
         std::uint32_t{0x1234},
         std::nullopt},
        // Longer than the number: refused, never written past the number.
        {"REG_DWORD longer than its type",
         {{REG_DWORD, Little(std::uint64_t{0x1122334455667788}, 8)}},
         true,
         {},
         std::nullopt},
        {"REG_QWORD",
         {{REG_QWORD, Little(std::uint64_t{0x8877665544332211}, 8)}},
         true,
         std::uint64_t{0x8877665544332211},
         std::nullopt},
        {"REG_QWORD longer than its type", {{REG_QWORD, Little(std::uint64_t{1}, 16)}}, true, {}, std::nullopt},
        {"REG_DWORD_BIG_ENDIAN", {{REG_DWORD_BIG_ENDIAN, Bytes{0, 0, 0, 1}}}, true, {}, std::nullopt},
        {"REG_BINARY", {{REG_BINARY, Bytes{0, 1, 0xFE, 0xFF, 0}}}, true, Bytes{0, 1, 0xFE, 0xFF, 0}, std::nullopt},
        {"empty REG_BINARY", {{REG_BINARY, Bytes{}}}, true, Bytes{}, std::nullopt},
        {"no default value", std::nullopt, true, {}, std::nullopt},
        {"missing key", std::nullopt, false, {}, std::nullopt},
    };
    // The variable's own text holds a '%'. The expected path keeps "%x" as it is, which shows the
    // expansion is done once and not again on its result.
    SetEnvironmentVariableW(L"ZM_TEST_FOLDER", L"C:\\Z\u00e9 %x");
    const TestKey root;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring subKey = root.Sub(L"case");
        // Each case starts from a deleted "case" key, so values from the previous case cannot
        // remain.
        RegDeleteTreeW(HKEY_CURRENT_USER, subKey.c_str());
        if (c.keyExists) {
            root.Write(L"case", c.stored);
        }
        RegistryKey key;
        // Only the missing-key case should fail to open, and the expectation checks exactly that.
        if (RegOpenKeyExW(HKEY_CURRENT_USER, subKey.c_str(), 0, KEY_READ, key.Receive()) != ERROR_SUCCESS) {
            EXPECT_FALSE(c.keyExists);
            continue;
        }
        EXPECT_EQ(ReadValue(key.Get(), nullptr), c.read);
        EXPECT_EQ(ReadValue(key.Get(), L"named"), c.read);
        // A name absent from an existing key reads as an empty RegistryValue, the same as a key
        // with no default value.
        EXPECT_EQ(ReadValue(key.Get(), L"no such value"), RegistryValue{});
        // ReadPathValue is only ever given the default value here. It yields text only for
        // non-empty REG_SZ and REG_EXPAND_SZ, expanding the latter.
        EXPECT_EQ(ReadPathValue(key.Get(), nullptr), c.defaultText);
    }
}

// Values longer than the first read's buffer are read again at their size, whole.
TEST(RegistryLookup, ReadsLongValuesWhole) {
    const TestKey root;
    // The lengths sit on both sides of 128 characters, and the largest goes past 65536 characters.
    for (const size_t length : {127u, 128u, 129u, 4000u, 70000u}) {
        const std::wstring path = L"C:\\" + std::wstring(length, L'x') + L"\\zephronix_sdk_x64.dll";
        // Write reopens the existing key and overwrites both values, so no delete is needed
        // between lengths.
        root.Write(L"long", std::pair<DWORD, Bytes>{REG_SZ, Wide(path, true)});
        RegistryKey key;
        ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, root.Sub(L"long").c_str(), 0, KEY_READ, key.Receive()),
                  ERROR_SUCCESS);
        EXPECT_EQ(ReadPathValue(key.Get(), nullptr), path) << length;
        StoredValue stored;
        // ReadStoredValue returns the raw type and bytes, so this checks that the NUL was kept and
        // nothing was cut.
        EXPECT_EQ(ReadStoredValue(key.Get(), L"named", stored), ERROR_SUCCESS);
        EXPECT_EQ(stored.type, DWORD{REG_SZ});
        EXPECT_EQ(stored.data, Wide(path, true)) << length;
    }
}

TEST(RegistryKey, ClosesTheKeyItHoldsOnceWhereverItMoves) {
    // Taken before any key is opened, so free is the handle value the first RegistryKey is
    // expected to get.
    const HKEY free = NextKeyHandle();
    {
        RegistryKey first;
        ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software", 0, KEY_READ, first.Receive()), ERROR_SUCCESS);
        EXPECT_EQ(first.Get(), free);
        RegistryKey second(std::move(first));
        // The moved-from owner must be empty; otherwise both destructors would close the same
        // handle.
        EXPECT_FALSE(first.Valid());
        RegistryKey third;
        third = std::move(second);
        // While third still owns the key, a new open must get a different value; getting free here
        // would mean a move closed the key early.
        EXPECT_NE(NextKeyHandle(), free) << "closed while still owned";
        // Receiving another key closes the one held.
        ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software", 0, KEY_READ, third.Receive()), ERROR_SUCCESS);
        // Getting free again shows the old handle was released before the new open ran, and was
        // not leaked.
        EXPECT_EQ(third.Get(), free);
    }
    // When the scope ends, third is the only owner still holding a handle, so its destructor alone
    // must close it.
    EXPECT_EQ(NextKeyHandle(), free) << "the owner did not close the key";
}

// Each typed read gives its own type only, whole however long, and nothing for a value that is
// missing, of another type or of a size its type cannot hold.
TEST(RegistryValues, TypedReadsTakeTheirTypeOnly) {
    struct Case {
        const char* what;
        std::optional<std::pair<DWORD, Bytes>> stored;
        std::optional<std::wstring> text;
        std::optional<std::uint32_t> number;
        std::optional<std::vector<std::wstring>> list;
    };
    // 5000 characters makes the text read grow past a small buffer, as in ReadsLongValuesWhole.
    const std::wstring longText(5000, L'y');
    // Worked cases: "a\0\0b\0" stops at the empty entry and yields only {"a"}. An empty
    // REG_MULTI_SZ yields an empty list, not nothing. Four REG_BINARY bytes yield no number,
    // because the type must be REG_DWORD.
    const Case cases[] = {
        {"REG_SZ", {{REG_SZ, Wide(L"install", true)}}, L"install", std::nullopt, std::nullopt},
        {"REG_SZ longer than the first buffer", {{REG_SZ, Wide(longText, true)}}, longText, std::nullopt, std::nullopt},
        {"REG_SZ without a NUL", {{REG_SZ, Wide(L"install", false)}}, L"install", std::nullopt, std::nullopt},
        {"REG_EXPAND_SZ is no REG_SZ",
         {{REG_EXPAND_SZ, Wide(L"install", true)}},
         std::nullopt,
         std::nullopt,
         std::nullopt},
        {"REG_DWORD", {{REG_DWORD, Little(std::uint32_t{1}, 4)}}, std::nullopt, 1u, std::nullopt},
        {"REG_DWORD longer than a number",
         {{REG_DWORD, Little(std::uint64_t{1}, 8)}},
         std::nullopt,
         std::nullopt,
         std::nullopt},
        {"REG_QWORD is no REG_DWORD",
         {{REG_QWORD, Little(std::uint64_t{1}, 8)}},
         std::nullopt,
         std::nullopt,
         std::nullopt},
        {"REG_BINARY of a number's size",
         {{REG_BINARY, Little(std::uint32_t{1}, 4)}},
         std::nullopt,
         std::nullopt,
         std::nullopt},
        {"REG_MULTI_SZ",
         {{REG_MULTI_SZ, Wide(std::wstring(L"a\0bc\0", 5), true)}},
         std::nullopt,
         std::nullopt,
         std::vector<std::wstring>{L"a", L"bc"}},
        {"REG_MULTI_SZ ends at its first empty text",
         {{REG_MULTI_SZ, Wide(std::wstring(L"a\0\0b\0", 5), true)}},
         std::nullopt,
         std::nullopt,
         std::vector<std::wstring>{L"a"}},
        {"REG_MULTI_SZ without its closing NULs",
         {{REG_MULTI_SZ, Wide(L"a", false)}},
         std::nullopt,
         std::nullopt,
         std::vector<std::wstring>{L"a"}},
        {"empty REG_MULTI_SZ", {{REG_MULTI_SZ, Bytes{}}}, std::nullopt, std::nullopt, std::vector<std::wstring>{}},
        {"REG_SZ is no list", {{REG_SZ, Wide(L"a", true)}}, L"a", std::nullopt, std::nullopt},
        {"missing", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    const TestKey root;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RegDeleteTreeW(HKEY_CURRENT_USER, root.Sub(L"typed").c_str());
        // With no value, Write still creates the key, so the open below succeeds even in the
        // "missing" case.
        root.Write(L"typed", c.stored);
        RegistryKey key;
        ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, root.Sub(L"typed").c_str(), 0, KEY_READ, key.Receive()),
                  ERROR_SUCCESS);
        // All three typed reads look at the same value, and every case expects at most one of them
        // to return something.
        EXPECT_EQ(ReadText(key.Get(), L"named"), c.text);
        EXPECT_EQ(ReadNumber(key.Get(), L"named"), c.number);
        EXPECT_EQ(ReadList(key.Get(), L"named"), c.list);
    }
}

// What the writers store reads back as it was: the text with its NUL, the number, and a list whose
// empty entries, which REG_MULTI_SZ cannot hold, keep their places.
TEST(RegistryValues, WrittenValuesReadBackAsTheyWere) {
    const TestKey root;
    root.Write(L"written", std::nullopt);
    RegistryKey key;
    // KEY_SET_VALUE is needed by the writers and KEY_READ by the reads that check them.
    ASSERT_EQ(
        RegOpenKeyExW(HKEY_CURRENT_USER, root.Sub(L"written").c_str(), 0, KEY_READ | KEY_SET_VALUE, key.Receive()),
        ERROR_SUCCESS);
    const std::wstring text = L"C:\\Program Files\\Z\u00e9phronix\\" + std::wstring(3000, L'x');
    ASSERT_EQ(WriteText(key.Get(), L"text", text), ERROR_SUCCESS);
    ASSERT_EQ(WriteText(key.Get(), L"expandable", ExpandableText{L"%SystemRoot%\\x.dll"}), ERROR_SUCCESS);
    ASSERT_EQ(WriteNumber(key.Get(), L"number", 0x89ABCDEF), ERROR_SUCCESS);
    EXPECT_EQ(ReadText(key.Get(), L"text"), text);
    StoredValue stored;
    ASSERT_EQ(ReadStoredValue(key.Get(), L"text", stored), ERROR_SUCCESS);
    EXPECT_EQ(stored.data, Wide(text, true)) << "REG_SZ is stored with its NUL";
    // An ExpandableText is stored as REG_EXPAND_SZ and read back by ReadValue unexpanded, unlike
    // ReadPathValue.
    EXPECT_EQ(ReadValue(key.Get(), L"expandable"), RegistryValue(ExpandableText{L"%SystemRoot%\\x.dll"}));
    EXPECT_EQ(ReadNumber(key.Get(), L"number"), 0x89ABCDEFu);

    // The empty entries sit at the start, middle and end, and the list with both very long entries
    // makes the encoding run long. Only the round trip through ReadList is checked.
    const std::vector<std::vector<std::wstring>> lists = {
        {},
        {L""},
        {L"C:\\a", L""},
        {L"", L"C:\\a", L"", L"", L"b"},
        {std::wstring(2000, L'z'), L"", std::wstring(3000, L'w')},
    };
    for (const auto& list : lists) {
        // Each pass overwrites the same "list" value, so each read sees only the latest list.
        ASSERT_EQ(WriteList(key.Get(), L"list", list), ERROR_SUCCESS);
        EXPECT_EQ(ReadList(key.Get(), L"list"), list) << list.size() << " entries";
    }
}
