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

// Reads one value of an open key (a null name: the key's default value), asking again while the
// value grows between the calls (ERROR_MORE_DATA). The status of the last call.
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

// The value as COM reads a path: REG_SZ text, or REG_EXPAND_SZ text with its environment
// references expanded. Nothing for an empty text and in every other case.
std::optional<std::wstring> ReadPathValue(HKEY key, const wchar_t* valueName);

}  // namespace Vexa::Zephronix
