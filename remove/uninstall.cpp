#include "remove/uninstall.h"

#include <windows.h>

#include <cwctype>
#include <filesystem>

#include "core/equal_ignoring_case.h"
#include "core/path_exists.h"
#include "core/scope_guard.h"
#include "install/registration_runner.h"
#include "log/format.h"
#include "log/logger.h"
#include "remove/carried_copy.h"
#include "remove/file_removal.h"
#include "remove/registry_entry.h"

namespace Vexa::Zephronix {

namespace {

struct ClassRegistration {
    const wchar_t* key;
    const wchar_t* dllName;
    const char* notInstalledText;
    Bitness bitness;
};

// The 32-bit DLL first, then the 64-bit one.
const ClassRegistration kRegistrations[] = {
    {kClassKey32, L"zephronix_sdk_x86.dll", "ZEPHRONIX 32bit DLL not installed.", Bitness::X86},
    {kClassKey64, L"zephronix_sdk_x64.dll", "ZEPHRONIX 64bit DLL not installed.", Bitness::X64},
};

void LogUnregisterFailure(const std::string& path) {
    const std::string message = "Unable to unregister: " + path + " with args: " + WideToUtf8(UnregisterArgs.c_str());
    LogFormatted(LogLevel::Error, "%s\n", message.c_str());
}

}  // namespace

Expected<bool> Uninstall() {
    std::vector<std::wstring> inUse;
    return Uninstall(inUse);
}

Expected<bool> Uninstall(std::vector<std::wstring>& inUse) {
    LogFormatted(LogLevel::Info, "Starting uninstall\n");
    const ScopeGuard exitMessage([] { LogFormatted(LogLevel::Info, "Exiting uninstall\n"); });

    ScopeGuard comGuard;
    InitializeComStep(comGuard);

    bool complete = true;
    std::vector<FileEntry> files;
    std::vector<Bitness> fileBitnesses;  // one for each of FILES
    // Registrations whose file is gone, each with the DLL that can unregister it.
    std::vector<std::pair<std::wstring, const ClassRegistration*>> orphans;
    for (const ClassRegistration& registration : kRegistrations) {
        const std::optional<std::wstring> path = ReadDefaultString(HKEY_LOCAL_MACHINE, registration.key);
        if (path && !IsPathOfOurs(*path, registration.dllName)) {
            // Never unregister or delete what may be somebody else's file.
            LogFormatted(LogLevel::Warning, "Not a path of ours: %s\n", WideToUtf8(path->c_str()).c_str());
            complete = false;
        } else if (path && !PathExists(*path)) {
            orphans.emplace_back(*path, &registration);
        } else {
            CollectInstalledFile(files, path, registration.notInstalledText);
            fileBitnesses.resize(files.size(), registration.bitness);
        }
    }

    // Runs before the list goes and before COM is released: deletes what was unregistered,
    // then the folder when nothing is left in it.
    const ScopeGuard cleanup([&files, &inUse] {
        for (const FileEntry& file : DeleteFilesAndReport(files)) {
            if (file.remove && !file.removed) {
                inUse.push_back(file.path);
            }
        }
        // Nothing to remove and a folder kept for other files are no failures.
        RemoveParentFolder(files).OnError([&files](const ErrorType& error) {
            LogFormatted(files.empty() ? LogLevel::Info : LogLevel::Warning, "%s\n", error.message.c_str());
        });
    });

    for (size_t i = 0; i < files.size(); ++i) {
        FileEntry& file = files[i];
        const std::string path = WideToUtf8(file.path.c_str());
        if (RunRegsvr32(file.path, UnregisterArgs, fileBitnesses[i])) {
            file.remove = true;
            LogFormatted(LogLevel::Info, "Unregistered: %s\n", path.c_str());
        } else {
            LogUnregisterFailure(path);
            complete = false;
        }
    }
    for (const auto& [path, registration] : orphans) {
        const std::string shown = WideToUtf8(path.c_str());
        if (UnregisterWithCarriedCopy(registration->dllName, registration->bitness)) {
            LogFormatted(LogLevel::Info, "Unregistered with the carried copy: %s\n", shown.c_str());
        } else {
            LogUnregisterFailure(shown);
            complete = false;
        }
    }
    return complete;
}

void CollectInstalledFile(std::vector<FileEntry>& files, const std::optional<std::wstring>& path,
                          const char* notInstalledText) {
    if (path) {
        files.push_back(FileEntry{*path, false, false});
    } else {
        LogFormatted(LogLevel::Info, "Found: %s\n", notInstalledText);
    }
}

bool IsPathOfOurs(const std::wstring& path, const std::wstring& dllName) {
    const auto separator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
    // A drive with its root ("C:\..."), or a share or device path ("\\server\...", "\\?\...");
    // not "C:..." (relative to the drive's current folder) nor "\..." (to the current drive).
    const bool absolute = (path.size() > 2 && std::iswalpha(path[0]) && path[1] == L':' && separator(path[2])) ||
                          (path.size() > 1 && separator(path[0]) && separator(path[1]));
    return absolute && EqualIgnoringCase(std::filesystem::path(path).filename().wstring(), dllName);
}

}  // namespace Vexa::Zephronix
