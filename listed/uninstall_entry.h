#pragma once

#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>

#include "core/expected.h"

namespace Vexa::Zephronix {

// The driver's entry in Apps & features (Programs and Features):
// HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\ZEPHRONIX in the 64-bit
// view, one for the machine whatever release or folder was installed. Its uninstall commands run
// the copy of the utility that the install keeps in the install folder, beside the DLLs.
inline constexpr wchar_t kUninstallEntryKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\ZEPHRONIX";
inline constexpr wchar_t kKeptExeName[] = L"zephronix_manager.exe";

struct UninstallEntry {
    std::wstring displayName;
    std::wstring displayVersion;
    std::wstring publisher;
    std::filesystem::path folder;  // the install folder, where the kept exe lies
    unsigned long estimatedSizeKb = 0;
    unsigned long versionMajor = 0;  // the first two numbers of the file version
    unsigned long versionMinor = 0;
};

// The value without which Apps & features lists no entry: written last, so that the entry is
// listed only once it is whole.
inline constexpr wchar_t kEntryListedBy[] = L"DisplayName";

// Writes the entry, replacing whatever values it had, with today's date (local time) as its
// InstallDate. The Error names the key, with Windows' reason.
Expected<void> WriteUninstallEntry(const UninstallEntry& entry);

// The kept exe that the entry runs, when there is an entry and it names a drive-letter folder.
std::optional<std::wstring> EntryKeptExe();

// The command that the entry's uninstall strings hold: the kept exe, quoted, with --uninstall.
std::wstring UninstallCommand(const std::filesystem::path& keptExe);

}  // namespace Vexa::Zephronix
