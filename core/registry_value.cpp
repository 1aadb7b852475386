/*
 * Reads and writes typed values of open registry keys. Every read goes through ReadStoredValue,
 * which fetches the type and bytes into a growing buffer. ReadValue turns those bytes into a
 * variant by type, while ReadText, ReadNumber and ReadList accept only the one type asked for,
 * through ReadOfType. Writes go through WriteBytes with the size in bytes; texts carry their
 * terminating NUL, and lists carry the extra NUL that ends them.
 */
#include "core/registry_value.h"

#include <algorithm>
#include <cstring>

#include "shared_with_driver/grow_buffer.h"

namespace Vexa::Zephronix {

namespace {

// An empty entry of a list as stored: an empty text would end the list.
constexpr wchar_t kEmptyEntry[] = L"\x1";

// The text with its %NAME% references replaced from the environment; empty when that fails.
std::wstring ExpandEnvironment(const std::wstring& text) {
    // ExpandEnvironmentStringsW counts the NUL in the length of a text that fits, too.
    const auto expanded = GrowText([&text](wchar_t* buffer, DWORD capacity) -> DWORD {
        const DWORD needed = ExpandEnvironmentStringsW(text.c_str(), buffer, capacity);
        // An expansion that fits reports its length without the NUL, a buffer too small reports
        // the size needed with the NUL, and zero stays the failure. For example, "%A%" expanding
        // to "xyz" returns 4, so capacity 10 reports 3 and capacity 2 reports 4.
        return needed != 0 && needed <= capacity ? needed - 1 : needed;
    });
    // A failed expansion gives an empty text, which ReadPathValue then treats as no value.
    return expanded.value_or(std::wstring());
}

// The text of the data: size / 2 characters, up to the first NUL.
std::wstring TextOf(const std::vector<std::uint8_t>& data) {
    // Integer division drops an odd last byte: 7 bytes give 3 characters.
    std::wstring text(data.size() / sizeof(wchar_t), L'\0');
    std::memcpy(text.data(), data.data(), text.size() * sizeof(wchar_t));
    // find gives npos when there is no NUL, and min then keeps the whole text.
    text.resize(std::min(text.find(L'\0'), text.size()));
    return text;
}

template <typename Number>
RegistryValue NumberOf(const std::vector<std::uint8_t>& data) {
    // Fewer bytes than Number holds are accepted and fill its low bytes, so the two bytes 34 12
    // read as 0x1234 on little-endian Windows.
    if (data.size() > sizeof(Number)) {
        return {};
    }
    Number number = 0;
    std::memcpy(&number, data.data(), data.size());
    return number;
}

// The value as stored when it is of TYPE.
std::optional<std::vector<std::uint8_t>> ReadOfType(HKEY key, const wchar_t* valueName, DWORD type) {
    StoredValue stored;
    // The type check keeps, say, a REG_EXPAND_SZ value from passing as REG_SZ text.
    if (ReadStoredValue(key, valueName, stored) != ERROR_SUCCESS || stored.type != type) {
        return std::nullopt;
    }
    return std::move(stored.data);
}

LSTATUS WriteBytes(HKEY key, const wchar_t* valueName, DWORD type, const void* data, size_t size) {
    return RegSetValueExW(key, valueName, 0, type, static_cast<const BYTE*>(data), static_cast<DWORD>(size));
}

// The text with its terminating NUL, as REG_SZ and REG_EXPAND_SZ store it.
LSTATUS WriteTextOfType(HKEY key, const wchar_t* valueName, DWORD type, const std::wstring& text) {
    return WriteBytes(key, valueName, type, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
}

}  // namespace

LSTATUS ReadStoredValue(HKEY key, const wchar_t* valueName, StoredValue& value) {
    const LSTATUS status = GrowBytes(value.data, [&](BYTE* data, DWORD& size) {
        return RegQueryValueExW(key, valueName, nullptr, &value.type, data, &size);
    });
    if (status != ERROR_SUCCESS) {
        // The reset means a failed read never leaves a partial type or partial data for the
        // caller.
        value = StoredValue{};
    }
    return status;
}

RegistryValue ReadValue(HKEY key, const wchar_t* valueName) {
    StoredValue stored;
    if (ReadStoredValue(key, valueName, stored) != ERROR_SUCCESS) {
        return {};
    }
    switch (stored.type) {
        case REG_SZ:
            return TextOf(stored.data);
        case REG_EXPAND_SZ:
            return ExpandableText{TextOf(stored.data)};
        case REG_BINARY:
            return std::move(stored.data);
        case REG_DWORD:
            return NumberOf<std::uint32_t>(stored.data);
        case REG_QWORD:
            return NumberOf<std::uint64_t>(stored.data);
        default:
            // REG_MULTI_SZ and every other unlisted type read as nothing here; ReadList is the
            // reader for lists.
            return {};
    }
}

std::optional<std::wstring> ReadPathValue(HKEY key, const wchar_t* valueName) {
    RegistryValue value = ReadValue(key, valueName);
    std::wstring text;
    if (auto* plain = std::get_if<std::wstring>(&value)) {
        text = std::move(*plain);
    } else if (auto* expandable = std::get_if<ExpandableText>(&value)) {
        text = ExpandEnvironment(expandable->text);
    }
    if (text.empty()) {
        return std::nullopt;  // an empty value names no file
    }
    return text;
}

std::optional<std::wstring> ReadText(HKEY key, const wchar_t* valueName) {
    const auto data = ReadOfType(key, valueName, REG_SZ);
    if (!data) {
        return std::nullopt;
    }
    return TextOf(*data);
}

std::optional<std::uint32_t> ReadNumber(HKEY key, const wchar_t* valueName) {
    const auto data = ReadOfType(key, valueName, REG_DWORD);
    if (!data) {
        return std::nullopt;
    }
    const RegistryValue number = NumberOf<std::uint32_t>(*data);
    if (const auto* read = std::get_if<std::uint32_t>(&number)) {
        return *read;
    }
    return std::nullopt;
}

std::optional<std::vector<std::wstring>> ReadList(HKEY key, const wchar_t* valueName) {
    const auto data = ReadOfType(key, valueName, REG_MULTI_SZ);
    if (!data) {
        return std::nullopt;
    }
    std::wstring texts(data->size() / sizeof(wchar_t), L'\0');
    std::memcpy(texts.data(), data->data(), texts.size() * sizeof(wchar_t));
    std::vector<std::wstring> entries;
    // The loop stops at the first empty text, which marks the list's end. For example, entries
    // "a", U+0001 and "b" followed by two NULs read back as a, an empty entry, and b.
    for (size_t at = 0; at < texts.size() && texts[at] != L'\0';) {
        const size_t end = std::min(texts.find(L'\0', at), texts.size());
        std::wstring entry = texts.substr(at, end - at);
        entries.push_back(entry == kEmptyEntry ? std::wstring() : std::move(entry));
        // An entry with no NUL after it ends at the data's end, and at then passes the size, which
        // ends the loop.
        at = end + 1;
    }
    return entries;
}

LSTATUS WriteStoredValue(HKEY key, const wchar_t* valueName, const StoredValue& value) {
    return WriteBytes(key, valueName, value.type, value.data.data(), value.data.size());
}

LSTATUS WriteText(HKEY key, const wchar_t* valueName, const std::wstring& text) {
    return WriteTextOfType(key, valueName, REG_SZ, text);
}

LSTATUS WriteText(HKEY key, const wchar_t* valueName, const ExpandableText& text) {
    return WriteTextOfType(key, valueName, REG_EXPAND_SZ, text.text);
}

LSTATUS WriteNumber(HKEY key, const wchar_t* valueName, std::uint32_t number) {
    return WriteBytes(key, valueName, REG_DWORD, &number, sizeof number);
}

LSTATUS WriteList(HKEY key, const wchar_t* valueName, const std::vector<std::wstring>& entries) {
    std::wstring data;
    for (const std::wstring& entry : entries) {
        data += entry.empty() ? std::wstring(kEmptyEntry) : entry;
        data += L'\0';
    }
    // This extra NUL ends the list; an empty vector is stored as this one NUL alone.
    data += L'\0';
    return WriteBytes(key, valueName, REG_MULTI_SZ, data.data(), data.size() * sizeof(wchar_t));
}

}  // namespace Vexa::Zephronix
