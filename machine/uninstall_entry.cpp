/*
 * Writes and reads the machine-wide Apps & features entry under kUninstallEntryKey in
 * HKEY_LOCAL_MACHINE. WriteUninstallEntry deletes the key and creates it again, then sets the text
 * values and the DWORD values in order. Each step runs only while the previous status is
 * ERROR_SUCCESS, so the returned Error carries the code of the first failure. EntryKeptCopy works
 * the other way: it reads InstallLocation back and builds the kept copy's path from it through
 * PathOfOurs.
 */
#include "machine/uninstall_entry.h"

#include <vector>

#include "core/machine_key.h"
#include "core/registry_value.h"
#include "core/text.h"
#include "machine/path_of_ours.h"
#include "machine/removed_links.h"
#include "shared_with_driver/unique_resource.h"

namespace Vexa::Zephronix {

namespace fs = std::filesystem;

namespace {

LSTATUS SetText(HKEY key, const wchar_t* name, const std::wstring& text) {
    // The byte count includes the terminating null: a 5-character text takes (5 + 1) * 2 = 12
    // bytes.
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

LSTATUS SetNumber(HKEY key, const wchar_t* name, DWORD number) {
    return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
}

}  // namespace

std::wstring UninstallCommand(const fs::path& keptCopy) {
    // The path is quoted so that a folder with spaces stays one argument. The same string is
    // stored as both the normal and the quiet uninstall command.
    return L"\"" + keptCopy.wstring() + L"\" --uninstall --logfile";
}

Expected<void> WriteUninstallEntry(const UninstallEntry& entry) {
    const fs::path keptCopy = entry.folder / kKeptCopyName;
    const std::wstring command = UninstallCommand(keptCopy);
    RegistryKey key;
    RemovedLinks links;
    // Made anew: values of an earlier release that this one does not write go with the old key.
    LSTATUS status = DeleteMachineKey(kUninstallEntryKey, links);
    if (status == ERROR_SUCCESS) {
        status = CreateMachineKey(kUninstallEntryKey, KEY_ALL_ACCESS, key, links);
    }
    // Links from both the delete and the create are logged whether or not those calls succeeded.
    LogRemovedLinks(links);
    const std::vector<std::pair<const wchar_t*, std::wstring>> texts = {
        {L"DisplayName", entry.displayName},  {L"DisplayVersion", entry.displayVersion},
        {L"Publisher", entry.publisher},      {L"InstallLocation", entry.folder.wstring()},
        {L"DisplayIcon", keptCopy.wstring()}, {L"UninstallString", command},
        {L"QuietUninstallString", command},
    };
    for (const auto& [name, text] : texts) {
        if (status == ERROR_SUCCESS) {
            status = SetText(key.Get(), name, text);
        }
    }
    const std::vector<std::pair<const wchar_t*, DWORD>> numbers = {
        {L"EstimatedSize", entry.estimatedSizeKb},
        {L"NoModify", 1},
        {L"NoRepair", 1},
    };
    for (const auto& [name, number] : numbers) {
        if (status == ERROR_SUCCESS) {
            status = SetNumber(key.Get(), name, number);
        }
    }
    if (status != ERROR_SUCCESS) {
        return Error("Could not write the Apps & features entry HKEY_LOCAL_MACHINE\\" + WideToUtf8(kUninstallEntryKey),
                     static_cast<unsigned long>(status));
    }
    return {};
}

std::optional<std::wstring> EntryKeptCopy() {
    RegistryKey key;
    if (OpenMachineKey(kUninstallEntryKey, KEY_READ, key) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    const RegistryValue folder = ReadValue(key.Get(), L"InstallLocation");
    const auto* text = std::get_if<std::wstring>(&folder);
    // An absent value, a value of another type, or an empty text all mean there is no entry to go
    // by.
    if (text == nullptr || text->empty()) {
        return std::nullopt;
    }
    return PathOfOurs((fs::path(*text) / kKeptCopyName).wstring(), kKeptCopyName);
}

}  // namespace Vexa::Zephronix
