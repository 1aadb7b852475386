#include "remove/uninstall.h"

#include <windows.h>

#include <algorithm>

#include "core/bitness.h"
#include "core/equal_ignoring_case.h"
#include "core/folder_chain.h"
#include "core/full_path.h"
#include "core/held_file.h"
#include "core/path_exists.h"
#include "core/payload.h"
#include "core/same_path.h"
#include "core/scope_guard.h"
#include "core/text.h"
#include "core/windows_reason.h"
#include "log/logger.h"
#include "machine/class_key.h"
#include "machine/file_removal.h"
#include "machine/registration_runner.h"

namespace Vexa::Zephronix {

namespace fs = std::filesystem;

namespace {

struct ClassRegistration {
    Bitness bitness;
    const char* notInstalledText;
};

// The 32-bit DLL first, then the 64-bit one.
const ClassRegistration kRegistrations[] = {
    {Bitness::X86, "ZEPHRONIX 32bit DLL not installed."},
    {Bitness::X64, "ZEPHRONIX 64bit DLL not installed."},
};

void LogUnregisterFailure(const std::string& path) {
    const std::string message = "Unable to unregister: " + path + " with args: " + WideToUtf8(UnregisterArgs.c_str());
    LogFormatted(LogLevel::Error, "%s\n", message.c_str());
}

// Removes a registration without loading its file, by deleting the class key.
bool UnregisterByClassKey(Bitness bitness, const std::string& shown) {
    if (RemoveClassKey(bitness) != ERROR_SUCCESS) {
        LogUnregisterFailure(shown);
        return false;
    }
    LogFormatted(LogLevel::Info, "Unregistered by removing its class key: %s\n", shown.c_str());
    return true;
}

bool Listed(const std::vector<FileEntry>& files, const std::wstring& path) {
    return std::any_of(files.begin(), files.end(),
                       [&path](const FileEntry& file) { return SamePath(file.path, path); });
}

// A run that was stopped half-way can leave the other build's DLL unregistered beside one that
// was registered: it goes with it when it is the DLL that this utility carries.
// A DLL whose class key could not be read may be registered: it is never taken for a leftover.
void AddLeftoversBeside(std::vector<FileEntry>& files, const std::vector<Bitness>& bitnessOf,
                        const std::vector<Bitness>& unknown) {
    const size_t registered = files.size();
    for (size_t i = 0; i < registered; ++i) {
        if (!files[i].remove) {
            continue;
        }
        const Bitness other = bitnessOf[i] == Bitness::X64 ? Bitness::X86 : Bitness::X64;
        if (std::find(unknown.begin(), unknown.end(), other) != unknown.end()) {
            continue;
        }
        const PayloadFile& payload = PayloadOf(other);
        const std::wstring beside = (fs::path(files[i].path).parent_path() / payload.name).wstring();
        if (Listed(files, beside)) {
            continue;
        }
        auto bytes = LoadResourceBytes(payload.name, payload.type);
        if (bytes.HasValue() && HoldAndCompare(beside, bytes.GetValue()).match == FileMatch::Equal) {
            files.push_back(FileEntry{beside, true, false});
        }
    }
}

}  // namespace

Expected<bool> Uninstall() {
    std::vector<std::wstring> inUse;
    return Uninstall(inUse);
}

Expected<bool> Uninstall(std::vector<std::wstring>& inUse, const fs::path& keepFolder) {
    LogFormatted(LogLevel::Info, "Starting uninstall\n");
    const ScopeGuard exitMessage([] { LogFormatted(LogLevel::Info, "Exiting uninstall\n"); });

    ScopeGuard comGuard;
    InitializeComStep(comGuard);

    bool complete = true;
    std::vector<FileEntry> files;
    std::vector<Bitness> bitnessOf;  // of each registered file in FILES
    std::vector<Bitness> unknown;    // whose class key is a link or could not be read
    for (const ClassRegistration& registration : kRegistrations) {
        const ClassKeyValues read = ReadClassKey(registration.bitness);
        if (read.status != ERROR_SUCCESS && read.status != ERROR_FILE_NOT_FOUND) {
            // Nothing under it is deleted, and no file is run or removed on its account.
            const std::string key = WideToUtf8(ClassKeyName(registration.bitness).c_str());
            if (read.status == kClassKeyIsLink) {
                LogFormatted(LogLevel::Warning, "The class key is a registry link, which is not followed: %s\n",
                             key.c_str());
            } else {
                LogFormatted(LogLevel::Error, "Unable to read the class key %s: %s\n", key.c_str(),
                             WindowsReason(static_cast<DWORD>(read.status)).c_str());
            }
            unknown.push_back(registration.bitness);
            complete = false;
            continue;
        }
        const std::optional<std::wstring>& value = read.server;
        if (!value) {
            CollectInstalledFile(files, value, registration.notInstalledText);
            continue;
        }
        const std::optional<std::wstring> path = PathOfOurs(*value, PayloadOf(registration.bitness).name);
        if (!path) {
            // Never unregister or delete what may be somebody else's file.
            LogFormatted(LogLevel::Warning, "Not a path of ours: %s\n", WideToUtf8(value->c_str()).c_str());
            complete = false;
        } else if (!PathExists(*path)) {
            // Its file is gone, so there is nothing to run: the class key goes by itself.
            complete = UnregisterByClassKey(registration.bitness, WideToUtf8(path->c_str())) && complete;
        } else {
            CollectInstalledFile(files, path, registration.notInstalledText);
            bitnessOf.push_back(registration.bitness);
        }
    }

    // The folders from the drive root down to each registered file, held from the check of the
    // file until it has been deleted, so that regsvr32 and the deletion find what was checked.
    std::vector<FolderChain> chains(files.size());

    // Runs before the list goes and before COM is released: deletes what was unregistered,
    // then the folder when nothing is left in it. A file that cannot be deleted now (a program
    // has it loaded) is handed on for removal at the next restart, which reports it.
    const ScopeGuard cleanup([&files, &inUse, &keepFolder, &chains] {
        for (const FileEntry& file : DeleteFiles(files)) {
            if (file.remove && file.removed) {
                LogFormatted(LogLevel::Info, "Deleted: %s\n", WideToUtf8(file.path.c_str()).c_str());
            } else if (file.remove) {
                inUse.push_back(file.path);
            }
        }
        for (FolderChain& chain : chains) {
            chain.Release();  // the folder can go now
        }
        if (!files.empty() && !keepFolder.empty() &&
            SamePath(fs::path(files.front().path).parent_path().wstring(), keepFolder.wstring())) {
            return;  // the install writes into it next
        }
        // Nothing to remove and a folder kept for other files are no failures.
        RemoveParentFolder(files).OnError([&files](const ErrorType& error) {
            LogFormatted(files.empty() ? LogLevel::Info : LogLevel::Warning, "%s\n", error.message.c_str());
        });
    });

    for (size_t i = 0; i < files.size(); ++i) {
        FileEntry& file = files[i];
        const Bitness bitness = bitnessOf[i];
        const PayloadFile& payload = PayloadOf(bitness);
        const std::string shown = WideToUtf8(file.path.c_str());
        auto carried = LoadResourceBytes(payload.name, payload.type);
        if (carried.HasError()) {
            LogFormatted(LogLevel::Error, "%s\n", carried.GetError().message.c_str());
            LogUnregisterFailure(shown);
            complete = false;
            continue;
        }
        // No link may lead regsvr32 elsewhere than the file compared, and nobody else may
        // delete or rename a folder on the way.
        const FolderChain::Result chain = chains[i].Hold(fs::path(file.path).parent_path(), false);
        if (chain.finding != FolderChain::Finding::Safe) {
            const std::string folder = WideToUtf8(chain.folder);
            if (chain.finding == FolderChain::Finding::Link) {
                LogFormatted(LogLevel::Warning, "A folder above it is a link, so it is not run: %s (link: %s)\n",
                             shown.c_str(), folder.c_str());
            } else {
                LogFormatted(LogLevel::Warning,
                             "Users without administrator rights can change a folder above it, so it is not run: %s "
                             "(folder: %s)\n",
                             shown.c_str(), folder.c_str());
            }
            // Its registration goes; the file stays where it is, as it may not be ours.
            complete = UnregisterByClassKey(bitness, shown) && complete;
            file.remove = false;
            continue;
        }
        // Held until regsvr32 has ended: what was compared is what it loads.
        const HeldFile held = HoldAndCompare(file.path, carried.GetValue());
        if (held.match != FileMatch::Equal) {
            LogFormatted(LogLevel::Warning, "Not the DLL that this utility carries, so it is not run: %s\n",
                         shown.c_str());
            file.remove = UnregisterByClassKey(bitness, shown);
            complete = file.remove && complete;
        } else if (RunRegsvr32(file.path, UnregisterArgs, bitness)) {
            file.remove = true;
            LogFormatted(LogLevel::Info, "Unregistered: %s\n", shown.c_str());
        } else {
            LogUnregisterFailure(shown);
            complete = false;
        }
    }
    AddLeftoversBeside(files, bitnessOf, unknown);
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

std::optional<std::wstring> PathOfOurs(const std::wstring& value, const std::wstring& dllName) {
    // A drive with its root ("C:\..."): not "C:..." (relative to the drive's current folder),
    // "\..." (to the current drive), nor a share or a device ("\\server\...", "\\?\...").
    const bool onDrive = value.size() > 2 &&
                         ((value[0] >= L'A' && value[0] <= L'Z') || (value[0] >= L'a' && value[0] <= L'z')) &&
                         value[1] == L':' && (value[2] == L'\\' || value[2] == L'/');
    if (!onDrive) {
        return std::nullopt;
    }
    std::wstring path = FullPath(value);
    if (path.empty() || !EqualIgnoringCase(fs::path(path).filename().wstring(), dllName)) {
        return std::nullopt;
    }
    return path;
}

}  // namespace Vexa::Zephronix
