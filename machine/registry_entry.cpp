#include "machine/registry_entry.h"

#include <algorithm>
#include <cstddef>
#include <new>
#include <stdexcept>

#include "core/scope_guard.h"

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

}  // namespace

RegistryEntry::~RegistryEntry() {
    if (key != nullptr) {
        RegCloseKey(key);
        key = nullptr;
    }
}

RegistryValue RegistryEntry::ReadValue(const wchar_t* valueName) const {
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(key, valueName, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) {
        return {};
    }
    const auto read = [&](void* data, DWORD length) {
        return RegQueryValueExW(key, valueName, nullptr, nullptr, static_cast<BYTE*>(data), &length) == ERROR_SUCCESS;
    };
    try {
        switch (type) {
            case REG_SZ:
            case REG_EXPAND_SZ: {
                // Room for every byte of the data, an odd last byte included; the text has
                // size / 2 characters and ends at the first NUL.
                std::wstring text((std::size_t{size} + 1) / sizeof(wchar_t), L'\0');
                if (!read(text.data(), size)) {
                    return {};
                }
                text.resize(size / sizeof(wchar_t));
                text.resize(std::min(text.find(L'\0'), text.size()));
                if (type == REG_EXPAND_SZ) {
                    return ExpandableText{std::move(text)};
                }
                return text;
            }
            case REG_BINARY: {
                std::vector<std::uint8_t> bytes(size);
                if (!read(bytes.data(), size)) {
                    return {};
                }
                return bytes;
            }
            case REG_DWORD: {
                // The buffer's own size, not the reported one: a value stored with more bytes
                // than its type holds fails to read instead of overrunning the number.
                std::uint32_t number = 0;
                if (!read(&number, sizeof number)) {
                    return {};
                }
                return number;
            }
            case REG_QWORD: {
                std::uint64_t number = 0;
                if (!read(&number, sizeof number)) {
                    return {};
                }
                return number;
            }
            default:
                return {};
        }
    } catch (const std::bad_alloc&) {
        return {};
    } catch (const std::length_error&) {
        return {};
    }
}

std::optional<std::wstring> ReadDefaultString(HKEY root, const wchar_t* subKey) {
    RegistryEntry entry;
    return ReadDefaultString(entry, root, subKey);
}

std::optional<std::wstring> ReadDefaultString(RegistryEntry& entry, HKEY root, const wchar_t* subKey) {
    if (RegOpenKeyExW(root, subKey, 0, KEY_READ, &entry.key) != ERROR_SUCCESS) {
        entry.key = nullptr;
        return std::nullopt;
    }
    const ScopeGuard close([&entry] {
        RegCloseKey(entry.key);
        entry.key = nullptr;
    });
    RegistryValue value = entry.ReadValue(nullptr);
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
