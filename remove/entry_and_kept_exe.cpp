#include "remove/entry_and_kept_exe.h"

#include <windows.h>

#include <filesystem>

#include "core/application_path.h"
#include "core/file_deletion.h"
#include "core/random_name.h"
#include "core/same_path.h"
#include "core/test_seam.h"
#include "core/text.h"
#include "gate/path_gate.h"
#include "journal/journal_shapes.h"
#include "journal/product_keys.h"
#include "listed/uninstall_entry.h"
#include "log/logger.h"
#include "removal/gate_verdict.h"
#include "removal/gated_removal.h"

namespace Vexa::Zephronix {

namespace fs = std::filesystem;

namespace {

// Where the running utility goes when it is the kept copy: a name of its own in the Windows
// folder's Temp, on the same volume as the system. Empty when there is none.
std::wstring OutOfTheWay() {
    wchar_t windows[MAX_PATH] = {};
    const UINT length = GetWindowsDirectoryW(windows, MAX_PATH);
    const std::wstring name = RandomName();
    if (length == 0 || length >= MAX_PATH || name.empty()) {
        return {};
    }
    return (fs::path(windows) / L"Temp" / (std::wstring(kKeptCopyName) + L"." + name + L".old")).wstring();
}

// Moves or deletes KEPT, recorded and held by the path gate (see RemoveEntryAndKeptCopy).
Expected<void> RemoveKeptCopy(const std::wstring& kept, Journal& record, std::vector<std::wstring>& inUse) {
    const auto running = ApplicationPath();
    if (running.HasValue() && SamePath(running.GetValue().wstring(), kept)) {
        // Started from a shell in the install folder, the run's current folder would keep that
        // folder from going: every path from here on is full.
        wchar_t system[MAX_PATH] = {};
        const UINT length = GetSystemDirectoryW(system, MAX_PATH);
        if (length != 0 && length < MAX_PATH) {
            SetCurrentDirectoryW(system);
        }
        const std::wstring away = OutOfTheWay();
        if (away.empty()) {
            inUse.push_back(kept);
            return {};
        }
        if (const Expected<void> added = record.Add(Journal::kStaged, away); added.HasError()) {
            return added;
        }
        if (MoveFileExW(kept.c_str(), away.c_str(), 0)) {
            if (const Expected<void> scheduled = DeleteAtRestart(away); scheduled.HasError()) {
                return scheduled.GetError().Restated("Unable to delete at restart: " + WideToUtf8(away));
            }
            LogFormatted(LogLevel::Info, "Moved the running utility out of its folder: %s to %s, deleted at restart\n",
                         WideToUtf8(kept).c_str(), WideToUtf8(away).c_str());
            return {};
        }
        inUse.push_back(kept);  // another volume than the system's: it goes at the restart where it is
        return {};
    }
    const Expected<Removal> removed = DeleteRecordedFile(kept, RecordedShape::File);
    if (removed.HasError()) {
        inUse.push_back(kept);
    } else if (removed.GetValue() == Removal::Gone) {
        // Its folder goes with it when nothing else is left there (a stopped uninstall has deleted
        // the DLLs already).
        RemoveRecordedFolderIfEmpty(fs::path(kept).parent_path().wstring());
    }
    return {};
}

}  // namespace

Expected<void> RemoveEntryAndKeptCopy(const std::optional<std::wstring>& kept, Journal& record,
                                      std::vector<std::wstring>& inUse) {
    // Held from here until it has gone: only a file that passes the path gate is moved or deleted.
    std::optional<GatedPath> gate;
    if (kept) {
        gate.emplace(*kept, GatedPath::Kind::File);
        if (Judge(*gate, "deleted") != GateVerdict::Act) {
            gate.reset();
        } else if (const Expected<void> added = record.Add(Journal::kPrevious, *kept); added.HasError()) {
            return added;  // the entry stays with the copy, so that the uninstall can run again from there
        } else {
            ReachStep("copy-recorded");
        }
    }
    if (const Expected<void> removed = RemoveUninstallEntryKey(); removed.HasError() || !gate) {
        return removed;
    }
    ReachStep("entry-removed");
    return RemoveKeptCopy(*kept, record, inUse);
}

}  // namespace Vexa::Zephronix
