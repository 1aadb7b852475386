#include "remove/uninstall.h"

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/bitness.h"
#include "core/folder_chain.h"
#include "core/held_file.h"
#include "core/path_exists.h"
#include "core/payload.h"
#include "core/same_path.h"
#include "core/scope_guard.h"
#include "core/test_seam.h"
#include "core/text.h"
#include "log/logger.h"
#include "machine/class_key.h"
#include "machine/file_removal.h"
#include "machine/path_of_ours.h"
#include "machine/registration_runner.h"
#include "machine/run_record.h"

namespace Vexa::Zephronix {

namespace fs = std::filesystem;

namespace {

// One DLL that the uninstall found registered, from its class key to its file's removal.
struct InstalledDll {
    Bitness bitness;
    std::wstring path;
    bool remove = false;  // unregistered: the file goes
    // The folders from the drive root down to the file, held from its check until it has been
    // deleted, so that regsvr32 and the deletion find what was checked.
    FolderChain chain;
};

const char* NotInstalledText(Bitness bitness) {
    return bitness == Bitness::X86 ? "ZEPHRONIX 32bit DLL not installed." : "ZEPHRONIX 64bit DLL not installed.";
}

std::string UnregisterFailure(const std::string& shown) {
    return "Unable to unregister: " + shown + " with args: " + WideToUtf8(UnregisterArgs.c_str());
}

// Logs the failures of a step; true when there was none.
bool Logged(const Expected<void>& result) {
    for (const Error& error : result.Errors()) {
        LogWithReason(LogLevel::Error, error);
    }
    return !result.HasError();
}

// Removes a registration without loading its file, by deleting the class key.
Expected<void> UnregisterByClassKey(Bitness bitness, const std::wstring& path) {
    const std::string shown = WideToUtf8(path.c_str());
    const LSTATUS status = RemoveClassKey(bitness);
    if (status != ERROR_SUCCESS) {
        return Error(UnregisterFailure(shown), status, path);
    }
    LogFormatted(LogLevel::Info, "Unregistered by removing its class key: %s\n", shown.c_str());
    return {};
}

// The class keys of both builds, the 32-bit one first: the DLLs that they name, and what is done
// at once where there is no file to run (a key without a value, a file that is gone).
// A class key that is a link or cannot be read is not touched, and its build is added to UNKNOWN.
bool FindInstalled(std::vector<InstalledDll>& dlls, std::vector<Bitness>& unknown) {
    bool complete = true;
    for (const Bitness bitness : {Bitness::X86, Bitness::X64}) {
        const ClassKeyValues read = ReadClassKey(bitness);
        if (read.status != ERROR_SUCCESS && read.status != ERROR_FILE_NOT_FOUND) {
            // Nothing under it is deleted, and no file is run or removed on its account.
            const std::string key = WideToUtf8(ClassKeyName(bitness));
            if (read.status == kClassKeyIsLink) {
                LogFormatted(LogLevel::Warning, "The class key is a registry link, which is not followed: %s\n",
                             key.c_str());
            } else {
                LogWithReason(LogLevel::Error,
                              Error("Unable to read the class key " + key, static_cast<unsigned long>(read.status)));
            }
            unknown.push_back(bitness);
            complete = false;
            continue;
        }
        const std::optional<std::wstring>& value = read.server;
        if (!value) {
            LogFormatted(LogLevel::Info, "Found: %s\n", NotInstalledText(bitness));
            if (ClassKeyExists(bitness)) {
                // COM cannot load anything through it, but it is the driver's key all the same.
                complete = RemoveClassKey(bitness) == ERROR_SUCCESS && complete;
                LogFormatted(LogLevel::Info, "Removed a class key that names no file: %s\n",
                             WideToUtf8(ClassKeyName(bitness)).c_str());
            }
            continue;
        }
        const std::optional<std::wstring> path = PathOfOurs(*value, PayloadOf(bitness).name);
        if (!path) {
            // Never unregister or delete what may be somebody else's file.
            LogFormatted(LogLevel::Warning, "Not a path of ours: %s\n", WideToUtf8(value->c_str()).c_str());
            complete = false;
        } else if (!PathExists(*path)) {
            // Its file is gone, so there is nothing to run: the class key goes by itself.
            complete = Logged(UnregisterByClassKey(bitness, *path)) && complete;
        } else {
            dlls.push_back(InstalledDll{bitness, *path, false, {}});
        }
    }
    return complete;
}

// Unregisters one DLL: with regsvr32 when it is the DLL that this utility carries, otherwise by
// deleting its class key. The class key of its build must be gone afterwards.
bool Unregister(InstalledDll& dll) {
    const PayloadFile& payload = PayloadOf(dll.bitness);
    const std::string shown = WideToUtf8(dll.path.c_str());
    auto carried = LoadResourceBytes(payload.name, payload.type);
    if (carried.HasError()) {
        LogWithReason(LogLevel::Error, carried.GetError());
        LogWithReason(LogLevel::Error, Error(UnregisterFailure(shown), 0, dll.path));
        return false;
    }
    // No link may lead regsvr32 elsewhere than the file compared, and nobody else may delete or
    // rename a folder on the way.
    const FolderChain::Result chain = dll.chain.Hold(fs::path(dll.path).parent_path(), false);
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
        dll.remove = false;
        return Logged(UnregisterByClassKey(dll.bitness, dll.path));
    }
    // Held until regsvr32 has ended: what was compared is what it loads.
    const HeldFile held = HoldAndCompare(dll.path, carried.GetValue());
    if (held.match != FileMatch::Equal) {
        LogFormatted(LogLevel::Warning, "Not the DLL that this utility carries, so it is not run: %s\n", shown.c_str());
        dll.remove = Logged(UnregisterByClassKey(dll.bitness, dll.path));
        return dll.remove;
    }
    if (const Expected<void> ran = RunRegsvr32(dll.path, UnregisterArgs, dll.bitness, Regsvr32TimeoutMilliseconds());
        ran.HasError()) {
        LogWithReason(LogLevel::Error, ran.GetError().Restated(UnregisterFailure(shown)));
        return false;
    }
    // What the DLL left of its class key (a key without a value, say) goes too.
    const LSTATUS left = ClassKeyExists(dll.bitness) ? RemoveClassKey(dll.bitness) : ERROR_SUCCESS;
    dll.remove = left == ERROR_SUCCESS;
    if (!dll.remove) {
        LogWithReason(LogLevel::Error, Error(UnregisterFailure(shown), static_cast<unsigned long>(left), dll.path));
        return false;
    }
    LogFormatted(LogLevel::Info, "Unregistered: %s\n", shown.c_str());
    return true;
}

bool Listed(const std::vector<FileEntry>& files, const std::wstring& path) {
    return std::any_of(files.begin(), files.end(),
                       [&path](const FileEntry& file) { return SamePath(file.path, path); });
}

// A run that was stopped half-way can leave the other build's DLL unregistered beside one that
// was registered: it goes with it when it is the DLL that this utility carries. A DLL whose class
// key could not be read (UNKNOWN) may be registered: it is never taken for a leftover.
void AddLeftoversBeside(std::vector<FileEntry>& files, const std::vector<InstalledDll>& dlls,
                        const std::vector<Bitness>& unknown) {
    for (const InstalledDll& dll : dlls) {
        const Bitness other = dll.bitness == Bitness::X64 ? Bitness::X86 : Bitness::X64;
        if (!dll.remove || std::find(unknown.begin(), unknown.end(), other) != unknown.end()) {
            continue;
        }
        const PayloadFile& payload = PayloadOf(other);
        const std::wstring beside = (fs::path(dll.path).parent_path() / payload.name).wstring();
        if (Listed(files, beside)) {
            continue;
        }
        auto bytes = LoadResourceBytes(payload.name, payload.type);
        if (bytes.HasValue() && HoldAndCompare(beside, bytes.GetValue()).match == FileMatch::Equal) {
            files.push_back(FileEntry{beside, true, false});
        }
    }
}

// Deletes what was unregistered, then the folder when nothing is left in it. A file that cannot
// be deleted now (a program has it loaded) is handed on for removal at the next restart. The
// folders held for the DLLs are let go once their files are deleted.
void DeleteUnregistered(const std::vector<FileEntry>& files, std::vector<InstalledDll>& dlls,
                        std::vector<std::wstring>& inUse) {
    for (const FileEntry& file : DeleteFiles(files)) {
        if (file.remove && file.removed) {
            LogFormatted(LogLevel::Info, "Deleted: %s\n", WideToUtf8(file.path.c_str()).c_str());
        } else if (file.remove) {
            inUse.push_back(file.path);
        }
    }
    for (InstalledDll& dll : dlls) {
        dll.chain.Release();
    }
    // Nothing to remove and a folder kept for other files are no failures.
    const Expected<void> removed = RemoveParentFolder(files);
    if (removed.HasError()) {
        LogWithReason(files.empty() ? LogLevel::Info : LogLevel::Warning, removed.GetError());
    }
}

// The folders that installs made (the --path folder among them) go when they are empty, the
// deepest first; those that still hold something stay on the list.
void RemoveInstalledFolders() {
    std::vector<fs::path> folders = InstalledFolders();
    std::vector<fs::path> kept;
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
        std::error_code error;
        if (!fs::is_directory(*it, error)) {
            continue;
        }
        if (fs::is_empty(*it, error) && fs::remove(*it, error)) {
            LogFormatted(LogLevel::Info, "Removed folder: %s\n", WideToUtf8(it->wstring()).c_str());
        } else {
            kept.insert(kept.begin(), *it);
        }
    }
    SetInstalledFolders(kept);
}

// An uninstall has reached its end only when COM can find no class key of the driver in either
// view, a key without a value included.
bool NoClassKeyLeft() {
    bool none = true;
    for (const Bitness bitness : {Bitness::X86, Bitness::X64}) {
        if (ClassKeyExists(bitness)) {
            LogFormatted(LogLevel::Error, "A class key of the driver is left: %s\n",
                         WideToUtf8(ClassKeyName(bitness)).c_str());
            none = false;
        }
    }
    return none;
}

}  // namespace

Expected<bool> Uninstall() {
    std::vector<std::wstring> inUse;
    return Uninstall(inUse);
}

Expected<bool> Uninstall(std::vector<std::wstring>& inUse) {
    LogFormatted(LogLevel::Info, "Starting uninstall\n");
    ScopeGuard comGuard;
    InitializeComStep(comGuard);

    std::vector<InstalledDll> dlls;
    std::vector<Bitness> unknown;  // whose class key is a link or could not be read
    bool complete = FindInstalled(dlls, unknown);
    auto begun = RunRecord::Begin(L"uninstall");
    RunRecord* record = begun.HasValue() ? &begun.GetValue() : nullptr;
    for (const InstalledDll& dll : dlls) {
        complete = record && record->Add(RunRecord::kPrevious, dll.path) && complete;
    }
    if (!record) {
        LogWithReason(LogLevel::Error, begun.GetError());
    } else {
        for (InstalledDll& dll : dlls) {
            complete = Unregister(dll) && complete;
            ReachStep("unregistered-one");
        }
        std::vector<FileEntry> files;
        for (const InstalledDll& dll : dlls) {
            files.push_back(FileEntry{dll.path, dll.remove, false});
        }
        AddLeftoversBeside(files, dlls, unknown);
        DeleteUnregistered(files, dlls, inUse);
        complete = NoClassKeyLeft() && complete;
        RemoveInstalledFolders();
        record->End();
    }
    {
        ScopeGuard release;  // COM is released here, before the last line
        release.swap(comGuard);
    }
    LogFormatted(LogLevel::Info, "Exiting uninstall\n");
    return complete;
}

}  // namespace Vexa::Zephronix
