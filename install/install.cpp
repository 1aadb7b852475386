#include "install/install.h"

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "core/file_entry.h"
#include "core/file_writer.h"
#include "core/held_file.h"
#include "core/scope_guard.h"
#include "core/text.h"
#include "log/logger.h"
#include "machine/class_key.h"
#include "machine/file_removal.h"
#include "machine/registration_runner.h"
#include "machine/restart_deletions.h"

namespace Vexa::Zephronix {

namespace fs = std::filesystem;

namespace {

void LogNotCarried(const std::string& shown) {
    LogFormatted(LogLevel::Error, "Not the DLL that this utility carries: %s\n", shown.c_str());
}

}  // namespace

Expected<bool> Install(const InstallPlan& plan, CreatedFolders& created) {
    LogFormatted(LogLevel::Info, "Starting install\n");
    const ScopeGuard exitGuard([] { LogFormatted(LogLevel::Info, "Exiting install\n"); });
    // Every file starts marked for removal and loses the mark once registered: whatever is
    // still marked when the operation returns is deleted.
    std::vector<FileEntry> registerList;
    const ScopeGuard removalGuard([&registerList] { DeleteFilesAndReport(registerList); });
    // For each entry: its target (none when it was not written whole) and the file, compared with
    // the carried DLL and held from then until the registrations have ended, so that what was
    // compared is what regsvr32 loads. Released before the removal guard deletes anything.
    struct Registration {
        const InstallTarget* target;
        HeldFile held;
    };
    std::vector<Registration> registrations;
    ScopeGuard comGuard;
    InitializeComStep(comGuard);

    auto folder = PrepareInstallFolder(plan.folder, created);
    if (folder.HasError()) {
        return folder.GetError();
    }

    std::vector<fs::path> paths;
    for (const InstallTarget& target : plan.targets) {
        paths.push_back(target.path);
    }
    // What an earlier uninstall left to go at the next restart must not take the new files.
    if (!CancelDeletionsAtRestart(paths)) {
        return false;
    }

    bool complete = true;
    for (const InstallTarget& target : plan.targets) {
        const std::string shown = WideToUtf8(target.path);
        HeldFile held;
        switch (WriteWholeFile(target.path, target.bytes)) {
            case WriteResult::Written:
                LogFormatted(LogLevel::Info, "Written: %s bytes: %zu\n", shown.c_str(), target.bytes.size());
                held = HoldAndCompare(target.path.wstring(), target.bytes);
                break;
            case WriteResult::NotOpened:
                // In use, say by a program that has it loaded: it is registered as it is, but
                // only when it is the very DLL that this utility carries.
                LogFormatted(LogLevel::Warning, "Could not write: %s unable to extract the mini-driver\n",
                             shown.c_str());
                held = HoldAndCompare(target.path.wstring(), target.bytes);
                if (held.match != FileMatch::Equal) {
                    LogNotCarried(shown);
                    complete = false;
                    continue;  // somebody's file: neither run nor deleted
                }
                LogFormatted(LogLevel::Info, "Adding %s to the register list so that something will be registered\n",
                             shown.c_str());
                break;
            case WriteResult::Incomplete:
                LogFormatted(LogLevel::Error, "Could not write: %s unable to extract the mini-driver\n", shown.c_str());
                registerList.push_back(FileEntry{target.path.wstring(), true, false});
                registrations.push_back(Registration{nullptr, {}});
                complete = false;
                continue;
        }
        registerList.push_back(FileEntry{target.path.wstring(), true, false});
        registrations.push_back(Registration{&target, std::move(held)});
    }

    for (size_t i = 0; i < registerList.size(); ++i) {
        const InstallTarget* target = registrations[i].target;
        if (target == nullptr) {
            continue;
        }
        FileEntry& entry = registerList[i];
        const std::string shown = WideToUtf8(entry.path.c_str());
        if (registrations[i].held.match != FileMatch::Equal) {
            LogNotCarried(shown);
            entry.remove = false;
            complete = false;
            continue;
        }
        if (!RunRegsvr32(entry.path, RegisterArgs, target->payload->bitness)) {
            const std::string message =
                "Unable to register: " + shown + " with args: " + WideToUtf8(RegisterArgs.c_str());
            LogFormatted(LogLevel::Error, "%s\n", message.c_str());
            complete = false;
        } else if (!ClassKeyNames(target->payload->bitness, entry.path)) {
            // regsvr32 can end with 0 without having registered anything (killed, say).
            LogFormatted(LogLevel::Error, "Unable to register: %s\n", shown.c_str());
            complete = false;
        } else {
            entry.remove = false;
            LogFormatted(LogLevel::Info, "Registered: %s\n", shown.c_str());
        }
    }
    return complete;
}

}  // namespace Vexa::Zephronix
