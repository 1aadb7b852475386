#include "core/registry_value.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace Vexa::Zephronix {

namespace {

// The text with its %NAME% references replaced from the environment; empty when that fails.
std::wstring ExpandEnvironment(const std::wstring& text) {
    // The expanded text can grow between the size query and the expansion; ask again then.
    std::wstring expanded(text.size() + 1, L'\0');
    for (int attempt = 0; attempt < 4; ++attempt) {
        const DWORD needed =
            ExpandEnvironmentStringsW(text.c_str(), expanded.data(), static_cast<DWORD>(expanded.size()));
        if (needed == 0) {
            return {};
        }
        if (needed <= expanded.size()) {
            expanded.resize(needed - 1);  // without the terminating NUL
            return expanded;
        }
        expanded.assign(needed, L'\0');
    }
    return {};
}

// The text of the data: size / 2 characters, up to the first NUL.
std::wstring TextOf(const std::vector<std::uint8_t>& data) {
    std::wstring text(data.size() / sizeof(wchar_t), L'\0');
    std::memcpy(text.data(), data.data(), text.size() * sizeof(wchar_t));
    text.resize(std::min(text.find(L'\0'), text.size()));
    return text;
}

template <typename Number>
RegistryValue NumberOf(const std::vector<std::uint8_t>& data) {
    if (data.size() > sizeof(Number)) {
        return {};
    }
    Number number = 0;
    std::memcpy(&number, data.data(), data.size());
    return number;
}

}  // namespace

LSTATUS ReadStoredValue(HKEY key, const wchar_t* valueName, StoredValue& value) {
    // Most values fit at once; a bigger one says how big it is, and may have grown again by the
    // time it is read, for which the call is repeated.
    LSTATUS status = ERROR_MORE_DATA;
    try {
        value.data.assign(256, 0);
        for (int attempt = 0; attempt < 8 && status == ERROR_MORE_DATA; ++attempt) {
            DWORD size = static_cast<DWORD>(value.data.size());
            status = RegQueryValueExW(key, valueName, nullptr, &value.type, value.data.data(), &size);
            if (status == ERROR_SUCCESS) {
                value.data.resize(size);
            } else if (status == ERROR_MORE_DATA) {
                value.data.assign(std::max<size_t>(size, value.data.size() * 2), 0);
            }
        }
    } catch (const std::bad_alloc&) {
        status = ERROR_NOT_ENOUGH_MEMORY;
    }
    if (status != ERROR_SUCCESS) {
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

}  // namespace Vexa::Zephronix
