/*
 * Registers files, and then the folders that held them, for deletion at the next restart, skipping
 * any file that either class key still names. The result records whether at least one file was
 * scheduled and whether any file failed.
 */
#include "remove/restart_removal.h"

#include <windows.h>

#include <algorithm>
#include <filesystem>

#include "core/equal_ignoring_case.h"
#include "log/format.h"
#include "log/logger.h"
#include "remove/class_key.h"

namespace Vexa::Zephronix {

namespace {

// A null target with MOVEFILE_DELAY_UNTIL_REBOOT asks Windows to delete the path at the next
// restart rather than move it.
bool Schedule(const std::wstring& path) { return MoveFileExW(path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) != 0; }

}  // namespace

RestartRemoval ScheduleRemovalAtRestart(const std::vector<std::wstring>& files) {
    RestartRemoval result;
    if (files.empty()) {
        return result;
    }
    std::vector<std::wstring> folders;
    for (const std::wstring& file : files) {
        if (ClassKeyNames(Bitness::X86, file) || ClassKeyNames(Bitness::X64, file)) {
            continue;
        }
        const std::string shown = WideToUtf8(file.c_str());
        if (!Schedule(file)) {
            LogFormatted(LogLevel::Error, "Unable to delete at restart: %s\n", shown.c_str());
            result.failed = true;
            continue;
        }
        LogFormatted(LogLevel::Warning, "Delete at restart: %s\n", shown.c_str());
        result.scheduled = true;
        const std::wstring folder = std::filesystem::path(file).parent_path().wstring();
        // Each folder is kept once, compared ignoring case, and only for files that were
        // scheduled.
        if (std::none_of(folders.begin(), folders.end(),
                         [&folder](const std::wstring& known) { return EqualIgnoringCase(known, folder); })) {
            folders.push_back(folder);
        }
    }
    // The folders after all their files, so that each is empty when its turn comes at the
    // restart; one that still holds something then stays.
    for (const std::wstring& folder : folders) {
        Schedule(folder);
    }
    return result;
}

}  // namespace Vexa::Zephronix
