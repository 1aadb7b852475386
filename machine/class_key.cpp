#include "machine/class_key.h"

#include <iterator>

#include "core/driver_class_id.h"
#include "core/registry_value.h"
#include "core/same_path.h"

namespace Vexa::Zephronix {

namespace {

constexpr wchar_t kClassesKey[] = L"SOFTWARE\\Classes\\CLSID";

std::wstring ClassKeyPath() { return std::wstring(kClassesKey) + L"\\" + kDriverClassIdText; }

// Whether the key open as KEY (with KEY_QUERY_VALUE) is a registry link itself: opened with
// REG_OPTION_OPEN_LINK, a link shows the value that names its target.
bool IsLink(HKEY key) {
    DWORD type = REG_NONE;
    return RegQueryValueExW(key, L"SymbolicLinkValue", nullptr, &type, nullptr, nullptr) == ERROR_SUCCESS &&
           type == REG_LINK;
}

// Whether KEY, or any key below it, is a link; also when a key below it cannot be looked at.
bool HasLink(HKEY key, REGSAM view) {
    if (IsLink(key)) {
        return true;
    }
    wchar_t name[256];
    for (DWORD index = 0;; ++index) {
        DWORD length = static_cast<DWORD>(std::size(name));
        const LSTATUS status = RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS) {
            return false;
        }
        RegistryKey below;
        if (status != ERROR_SUCCESS ||
            RegOpenKeyExW(key, name, REG_OPTION_OPEN_LINK, KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | view,
                          below.Receive()) != ERROR_SUCCESS ||
            HasLink(below.Get(), view)) {
            return true;
        }
    }
}

}  // namespace

REGSAM RegistryViewOf(Bitness bitness) { return bitness == Bitness::X64 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY; }

namespace {

LSTATUS failureForTests[2] = {ERROR_SUCCESS, ERROR_SUCCESS};  // by Bitness

LSTATUS& FailureForTests(Bitness bitness) { return failureForTests[bitness == Bitness::X64 ? 1 : 0]; }

}  // namespace

void SetClassKeyFailureForTests(Bitness bitness, LSTATUS status) { FailureForTests(bitness) = status; }

LSTATUS OpenClassKey(Bitness bitness, REGSAM access, RegistryKey& key) {
    if (FailureForTests(bitness) != ERROR_SUCCESS) {
        key = RegistryKey();
        return FailureForTests(bitness);
    }
    LSTATUS status =
        RegOpenKeyExW(HKEY_LOCAL_MACHINE, ClassKeyPath().c_str(), REG_OPTION_OPEN_LINK,
                      access | KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | RegistryViewOf(bitness), key.Receive());
    if (status == ERROR_SUCCESS && HasLink(key.Get(), RegistryViewOf(bitness))) {
        key = RegistryKey();
        status = kClassKeyIsLink;
    }
    return status;
}

ClassKeyValues ReadClassKey(Bitness bitness) {
    ClassKeyValues values;
    RegistryKey key;
    values.status = OpenClassKey(bitness, KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS, key);
    if (values.status != ERROR_SUCCESS) {
        return values;
    }
    values.server = ReadPathValue(key.Get(), nullptr);
    RegistryKey server;
    if (RegOpenKeyExW(key.Get(), L"InprocServer32", 0, KEY_QUERY_VALUE | RegistryViewOf(bitness), server.Receive()) ==
        ERROR_SUCCESS) {
        values.inprocServer = ReadPathValue(server.Get(), nullptr);
    }
    return values;
}

std::optional<std::wstring> RegisteredPath(Bitness bitness) { return ReadClassKey(bitness).server; }

bool ClassKeyNames(Bitness bitness, const std::wstring& file) {
    // COM loads the file that InprocServer32 names; the key's own value is what the uninstall
    // and the detection rules read. A registration counts only when both name the file.
    const ClassKeyValues values = ReadClassKey(bitness);
    return values.server && values.inprocServer && SamePath(*values.server, file) &&
           SamePath(*values.inprocServer, file);
}

bool ClassKeyExists(Bitness bitness) {
    RegistryKey key;
    return OpenClassKey(bitness, KEY_QUERY_VALUE, key) == ERROR_SUCCESS;
}

LSTATUS CreateClassKey(Bitness bitness, REGSAM access, RegistryKey& key) {
    return RegCreateKeyExW(HKEY_LOCAL_MACHINE, ClassKeyPath().c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                           access | RegistryViewOf(bitness), nullptr, key.Receive(), nullptr);
}

std::wstring ClassKeyName(Bitness bitness) {
    return bitness == Bitness::X64 ? ClassKeyPath()
                                   : std::wstring(L"SOFTWARE\\Classes\\WOW6432Node\\CLSID\\") + kDriverClassIdText;
}

LSTATUS RemoveClassKey(Bitness bitness) {
    // Nothing is deleted through a link: RegDeleteTreeW would delete what it names.
    RegistryKey classKey;
    LSTATUS status = OpenClassKey(bitness, 0, classKey);
    if (status != ERROR_SUCCESS) {
        return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status;
    }
    RegistryKey classes;
    status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, kClassesKey, 0,
                           RegistryViewOf(bitness) | DELETE | KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE | KEY_SET_VALUE,
                           classes.Receive());
    if (status == ERROR_SUCCESS) {
        status = RegDeleteTreeW(classes.Get(), kDriverClassIdText);
    }
    return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status;
}

}  // namespace Vexa::Zephronix
