#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace Vexa::Zephronix {

// A value's type and data as stored.
struct StoredValue {
    DWORD type = REG_NONE;
    std::vector<std::uint8_t> data;
};

// The values of open keys, read and written by type. A null value name is the key's default value.

// Reads one value of an open key, asking again while the value grows between the calls
// (ERROR_MORE_DATA). The status of the last call.
LSTATUS ReadStoredValue(HKEY key, const wchar_t* valueName, StoredValue& value);

// Text stored as REG_EXPAND_SZ, as stored: its environment references not yet expanded.
struct ExpandableText {
    std::wstring text;
    bool operator==(const ExpandableText&) const = default;
};

// One registry value read by type: nothing (failed or unsupported type), REG_DWORD, REG_QWORD,
// REG_SZ, REG_BINARY, REG_EXPAND_SZ. Texts end at their first NUL; a number stored with more
// bytes than its type holds is nothing.
using RegistryValue =
    std::variant<std::monostate, std::uint32_t, std::uint64_t, std::wstring, std::vector<std::uint8_t>, ExpandableText>;

RegistryValue ReadValue(HKEY key, const wchar_t* valueName);

// One value of the type asked for, or nothing (missing, of another type, or unreadable). A text
// ends at its first NUL; a number stored with more bytes than it holds is nothing.
std::optional<std::wstring> ReadText(HKEY key, const wchar_t* valueName);     // REG_SZ
std::optional<std::uint32_t> ReadNumber(HKEY key, const wchar_t* valueName);  // REG_DWORD
// REG_MULTI_SZ, its entries in order, each an empty text where WriteList stored one. The list ends
// at its first empty text.
std::optional<std::vector<std::wstring>> ReadList(HKEY key, const wchar_t* valueName);

// Writes one value of an open key (KEY_SET_VALUE); the status of the call.
LSTATUS WriteStoredValue(HKEY key, const wchar_t* valueName, const StoredValue& value);
LSTATUS WriteText(HKEY key, const wchar_t* valueName, const std::wstring& text);    // REG_SZ
LSTATUS WriteText(HKEY key, const wchar_t* valueName, const ExpandableText& text);  // REG_EXPAND_SZ
LSTATUS WriteNumber(HKEY key, const wchar_t* valueName, std::uint32_t number);      // REG_DWORD
// REG_MULTI_SZ. An empty text would end the list where it stands, so an empty entry is stored as
// the one character U+0001, which ReadList gives back as an empty entry.
LSTATUS WriteList(HKEY key, const wchar_t* valueName, const std::vector<std::wstring>& entries);

// The value as COM reads a path: REG_SZ text, or REG_EXPAND_SZ text with its environment
// references expanded. Nothing for an empty text and in every other case.
std::optional<std::wstring> ReadPathValue(HKEY key, const wchar_t* valueName);

}  // namespace Vexa::Zephronix
