/*
 * Opens, creates and deletes keys below HKEY_LOCAL_MACHINE by splitting each path at its last
 * backslash. The key above is opened in the 64-bit view with RegOpenKeyExW or RegCreateKeyExW, and
 * only the last element is passed to the registry_link calls, which never follow it as a link. The
 * parent handle lives in a local RegistryKey and is closed when each call returns.
 */
#include "core/machine_key.h"

#include <string>

namespace Vexa::Zephronix {

namespace {

// PATH split into the path of the key above it and its own name.
struct SplitPath {
    explicit SplitPath(const wchar_t* path) : above(path) {
        const size_t separator = above.rfind(L'\\');
        // This must run before above is shortened. For example, "SOFTWARE\A\B" gives name "B" and
        // above "SOFTWARE\A"; with no backslash, the whole path is the name and above is empty.
        name = separator == std::wstring::npos ? above : above.substr(separator + 1);
        above = separator == std::wstring::npos ? std::wstring() : above.substr(0, separator);
    }
    std::wstring above;
    std::wstring name;
};

// The key above PATH's own, opened as it is: made when CREATE and it is missing.
LSTATUS OpenAbove(const SplitPath& path, bool create, RegistryKey& key) {
    if (create) {
        // KEY_CREATE_SUB_KEY lets CreateKeyNoLink make the last element below this handle.
        return RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.above.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                               kMachineView | KEY_READ | KEY_CREATE_SUB_KEY, nullptr, key.Receive(), nullptr);
    }
    return RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.above.c_str(), 0, kMachineView | KEY_READ, key.Receive());
}

}  // namespace

LSTATUS DeleteMachineKey(const wchar_t* path, RemovedLinks& links) {
    const SplitPath split(path);
    RegistryKey above;
    const LSTATUS status = OpenAbove(split, false, above);
    // Without the key above, nothing can exist below it, so there is nothing to delete.
    if (status == ERROR_FILE_NOT_FOUND) {
        return ERROR_SUCCESS;
    }
    return status != ERROR_SUCCESS ? status : DeleteKeyNoLink(above.Get(), split.name, split.above, links);
}

LSTATUS CreateMachineKey(const wchar_t* path, REGSAM access, RegistryKey& key, RemovedLinks& links) {
    const SplitPath split(path);
    RegistryKey above;
    const LSTATUS status = OpenAbove(split, true, above);
    return status != ERROR_SUCCESS
               ? status
               : CreateKeyNoLink(above.Get(), split.name, access, nullptr, key, nullptr, split.above, links);
}

LSTATUS OpenMachineKey(const wchar_t* path, REGSAM access, RegistryKey& key) {
    const SplitPath split(path);
    RegistryKey above;
    const LSTATUS status = OpenAbove(split, false, above);
    return status != ERROR_SUCCESS ? status : OpenKeyNoLink(above.Get(), split.name, access, key);
}

}  // namespace Vexa::Zephronix
