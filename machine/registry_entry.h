#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace Vexa::Zephronix {

// The class keys that the driver DLLs write when they are registered, under HKEY_LOCAL_MACHINE.
inline constexpr wchar_t kClassKey32[] =
    L"SOFTWARE\\Classes\\WOW6432Node\\CLSID\\{4c7a2e91-5b3d-4f08-9e6a-d21b7c4f3a85}";
inline constexpr wchar_t kClassKey64[] = L"SOFTWARE\\Classes\\CLSID\\{4c7a2e91-5b3d-4f08-9e6a-d21b7c4f3a85}";

// Text stored as REG_EXPAND_SZ, as stored: its environment references not yet expanded.
struct ExpandableText {
    std::wstring text;
    bool operator==(const ExpandableText&) const = default;
};

// One registry value read by type: nothing (failed or unsupported type), REG_DWORD, REG_QWORD,
// REG_SZ, REG_BINARY, REG_EXPAND_SZ.
using RegistryValue =
    std::variant<std::monostate, std::uint32_t, std::uint64_t, std::wstring, std::vector<std::uint8_t>, ExpandableText>;

// Owns at most one open registry key.
class RegistryEntry {
public:
    RegistryEntry() = default;
    virtual ~RegistryEntry();
    RegistryEntry(const RegistryEntry&) = delete;
    RegistryEntry& operator=(const RegistryEntry&) = delete;

    // Reads a value of the open key; a null name reads the key's default value.
    RegistryValue ReadValue(const wchar_t* valueName) const;

    HKEY key = nullptr;
};

// The key's default value as COM reads it: REG_SZ text, or REG_EXPAND_SZ text with its
// environment references expanded. Nothing for an empty text and in every other case.
std::optional<std::wstring> ReadDefaultString(HKEY root, const wchar_t* subKey);

// The same lookup on an entry that the caller provides: a guard closes the key before
// returning and leaves the entry holding none, so its destructor closes nothing.
std::optional<std::wstring> ReadDefaultString(RegistryEntry& entry, HKEY root, const wchar_t* subKey);

}  // namespace Vexa::Zephronix
