#include "listed/uninstall_entry.h"

#include <cstdio>
#include <iterator>
#include <vector>

#include "core/machine_key.h"
#include "core/registry_value.h"
#include "core/test_seam.h"
#include "core/text.h"
#include "listed/path_of_ours.h"
#include "listed/removed_links.h"
#include "shared_with_driver/unique_resource.h"

namespace Vexa::Zephronix {

namespace fs = std::filesystem;

namespace {

// Today's date in local time as Windows Installer writes InstallDate: YYYYMMDD.
std::wstring Today() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    wchar_t text[16] = {};
    std::swprintf(text, std::size(text), L"%04u%02u%02u", static_cast<unsigned>(now.wYear),
                  static_cast<unsigned>(now.wMonth), static_cast<unsigned>(now.wDay));
    return text;
}

}  // namespace

std::wstring UninstallCommand(const fs::path& keptExe) {
    return L"\"" + keptExe.wstring() + L"\" --uninstall --logfile";
}

Expected<void> WriteUninstallEntry(const UninstallEntry& entry) {
    const fs::path keptExe = entry.folder / kKeptExeName;
    const std::wstring command = UninstallCommand(keptExe);
    RegistryKey key;
    RemovedLinks links;
    LSTATUS status = CreateMachineKey(kUninstallEntryKey, KEY_ALL_ACCESS, key, links);
    LogRemovedLinks(links);
    // Apps & features lists a key only when it has a DisplayName: that value goes first and comes
    // back last, so no half-written entry is ever listed, and a run stopped in between leaves a key
    // that nobody lists until the next run puts back what the record saved. (A whole entry written
    // under a name of its own and then renamed would be listed beside the one it replaces: RegRenameKey
    // refuses a name that is taken, so that one would have to go first.)
    if (status == ERROR_SUCCESS) {
        status = RegDeleteValueW(key.Get(), kEntryListedBy);
        status = status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status;
    }
    if (status == ERROR_SUCCESS) {
        // Values of an earlier release that this one does not write go with it.
        status = RegDeleteTreeW(key.Get(), nullptr);
    }
    const std::vector<std::pair<const wchar_t*, std::wstring>> texts = {
        {L"DisplayVersion", entry.displayVersion},
        {L"Publisher", entry.publisher},
        {L"InstallLocation", entry.folder.wstring()},
        {L"InstallDate", Today()},
        {L"DisplayIcon", keptExe.wstring() + L",0"},  // the exe's first icon
        {L"UninstallString", command},
        {L"QuietUninstallString", command},
    };
    for (const auto& [name, text] : texts) {
        if (status == ERROR_SUCCESS) {
            status = WriteText(key.Get(), name, text);
        }
    }
    ZM_STEP("entry-half-written");
    const std::vector<std::pair<const wchar_t*, DWORD>> numbers = {
        {L"EstimatedSize", entry.estimatedSizeKb},
        {L"VersionMajor", entry.versionMajor},
        {L"VersionMinor", entry.versionMinor},
        {L"NoModify", 1},
        {L"NoRepair", 1},
    };
    for (const auto& [name, number] : numbers) {
        if (status == ERROR_SUCCESS) {
            status = WriteNumber(key.Get(), name, number);
        }
    }
    if (status == ERROR_SUCCESS) {
        status = WriteText(key.Get(), kEntryListedBy, entry.displayName);
    }
    if (status != ERROR_SUCCESS) {
        return Error("Could not write the Apps & features entry HKEY_LOCAL_MACHINE\\" + WideToUtf8(kUninstallEntryKey),
                     static_cast<unsigned long>(status));
    }
    return {};
}

std::optional<std::wstring> EntryKeptExe() {
    RegistryKey key;
    if (OpenMachineKey(kUninstallEntryKey, KEY_READ, key) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    const RegistryValue folder = ReadValue(key.Get(), L"InstallLocation");
    const auto* text = std::get_if<std::wstring>(&folder);
    if (text == nullptr || text->empty()) {
        return std::nullopt;
    }
    return PathOfOurs((fs::path(*text) / kKeptExeName).wstring(), kKeptExeName);
}

}  // namespace Vexa::Zephronix
