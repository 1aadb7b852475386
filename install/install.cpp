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

Error NotCarried(const std::string& shown, const fs::path& path) {
    return Error("Not the DLL that this utility carries: " + shown, 0, path);
}

}  // namespace

Expected<void> Install(const InstallPlan& plan, CreatedFolders& created) {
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
        return folder.Errors();
    }

    std::vector<fs::path> paths;
    for (const InstallTarget& target : plan.targets) {
        paths.push_back(target.path);
    }
    // What an earlier uninstall left to go at the next restart must not take the new files.
    const Expected<void> cancelled = CancelDeletionsAtRestart(paths);
    if (cancelled.HasError()) {
        return cancelled;
    }

    Expected<void> result;
    for (const InstallTarget& target : plan.targets) {
        const std::string shown = WideToUtf8(target.path);
        const std::string couldNotWrite = "Could not write: " + shown + " unable to extract the mini-driver";
        HeldFile held;
        auto file = CreateNewFile(target.path);
        if (file.HasError()) {
            // In use, say by a program that has it loaded: it is registered as it is, but only
            // when it is the very DLL that this utility carries.
            LogWithReason(LogLevel::Warning, file.GetError().Restated(couldNotWrite));
            held = HoldAndCompare(target.path.wstring(), target.bytes);
            if (held.match != FileMatch::Equal) {
                result.Add(NotCarried(shown, target.path));
                continue;  // somebody's file: neither run nor deleted
            }
            LogFormatted(LogLevel::Info, "Adding %s to the register list so that something will be registered\n",
                         shown.c_str());
        } else {
            const Expected<void> written = WriteAndClose(std::move(file.GetValue()), target.bytes, target.path);
            if (written.HasError()) {
                result.Add(written.GetError().Restated(couldNotWrite));
                registerList.push_back(FileEntry{target.path.wstring(), true, false});
                registrations.push_back(Registration{nullptr, {}});
                continue;
            }
            LogFormatted(LogLevel::Info, "Written: %s bytes: %zu\n", shown.c_str(), target.bytes.size());
            held = HoldAndCompare(target.path.wstring(), target.bytes);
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
            result.Add(NotCarried(shown, entry.path));
            entry.remove = false;
            continue;
        }
        const Expected<void> ran = RunRegsvr32(entry.path, RegisterArgs, target->payload->bitness);
        if (ran.HasError()) {
            result.Add(ran.GetError().Restated("Unable to register: " + shown +
                                               " with args: " + WideToUtf8(RegisterArgs.c_str())));
        } else if (!ClassKeyNames(target->payload->bitness, entry.path)) {
            // regsvr32 can end with 0 without having registered anything (killed, say).
            result.Add(Error("Unable to register: " + shown, 0, entry.path));
        } else {
            entry.remove = false;
            LogFormatted(LogLevel::Info, "Registered: %s\n", shown.c_str());
        }
    }
    return result;
}

}  // namespace Vexa::Zephronix
