/*
 * Copies a registry key's subkeys and values into another key, holding back one named value until
 * everything else is written. RegQueryInfoKeyW gives the counts and the longest name lengths that
 * size each enumeration buffer. Each subkey is created or opened under the target and filled by
 * RegCopyTreeW. The values are then read and written one by one through ReadStoredValue and
 * WriteStoredValue. Each loop stops at the first failing status, and that status is returned.
 */
#include "core/key_copy.h"

#include <optional>
#include <string>

#include "core/equal_ignoring_case.h"
#include "core/registry_value.h"
#include "shared_with_driver/unique_resource.h"

namespace Vexa::Zephronix {

namespace {

enum class Item { Subkey, Value };

// Reads into NAME the name of the subkey or value INDEX of KEY, LONGEST characters at most.
LSTATUS ReadName(HKEY key, Item item, DWORD index, DWORD longest, std::wstring& name) {
    // The longest lengths from RegQueryInfoKeyW leave out the terminator, hence one more
    // character; LENGTH goes in as the capacity and comes back as the name's length.
    name.assign(longest + 1, L'\0');
    DWORD length = static_cast<DWORD>(name.size());
    const LSTATUS status = item == Item::Subkey
                               ? RegEnumKeyExW(key, index, name.data(), &length, nullptr, nullptr, nullptr, nullptr)
                               : RegEnumValueW(key, index, name.data(), &length, nullptr, nullptr, nullptr, nullptr);
    name.resize(status == ERROR_SUCCESS ? length : 0);
    return status;
}

}  // namespace

LSTATUS CopyKeyContents(HKEY from, HKEY to, const wchar_t* last) {
    DWORD subkeys = 0;
    DWORD longestSubkey = 0;
    DWORD values = 0;
    DWORD longestValue = 0;
    LSTATUS status = RegQueryInfoKeyW(from, nullptr, nullptr, nullptr, &subkeys, &longestSubkey, nullptr, &values,
                                      &longestValue, nullptr, nullptr, nullptr);
    for (DWORD i = 0; status == ERROR_SUCCESS && i < subkeys; ++i) {
        std::wstring name;
        status = ReadName(from, Item::Subkey, i, longestSubkey, name);
        RegistryKey copy;
        if (status == ERROR_SUCCESS) {
            status = RegCreateKeyExW(to, name.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                                     copy.Receive(), nullptr);
        }
        if (status == ERROR_SUCCESS) {
            status = RegCopyTreeW(from, name.c_str(), copy.Get());
        }
    }
    std::optional<std::pair<std::wstring, StoredValue>> held;
    for (DWORD i = 0; status == ERROR_SUCCESS && i < values; ++i) {
        std::wstring name;
        status = ReadName(from, Item::Value, i, longestValue, name);
        StoredValue value;
        if (status == ERROR_SUCCESS) {
            status = ReadStoredValue(from, name.c_str(), value);
        }
        if (status != ERROR_SUCCESS) {
            break;
        }
        // Registry names ignore case, so at most one value matches; it is kept aside and written
        // after the loop.
        if (last != nullptr && EqualIgnoringCase(name, last)) {
            held.emplace(name, std::move(value));
        } else {
            status = WriteStoredValue(to, name.c_str(), value);
        }
    }
    if (status == ERROR_SUCCESS && held) {
        status = WriteStoredValue(to, held->first.c_str(), held->second);
    }
    return status;
}

}  // namespace Vexa::Zephronix
