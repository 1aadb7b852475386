#include "machine/gated_removal.h"

#include <windows.h>

#include "core/text.h"
#include "gate/path_gate.h"
#include "log/logger.h"

namespace Vexa::Zephronix {

namespace {

void LogRefused(const Error& refusal) { LogWithReason(LogLevel::Warning, refusal); }

}  // namespace

Expected<Removal> DeleteRecordedFile(const std::wstring& path, RecordedShape shape) {
    if (!IsRecordedPath(path, shape)) {
        LogFormatted(LogLevel::Warning, "Not a file of this utility, so it is not deleted: %s\n",
                     WideToUtf8(path.c_str()).c_str());
        return Removal::Refused;
    }
    const GatedPath gate(path, GatedPath::Kind::File);
    if (gate.GetFinding() == GatedPath::Finding::Missing) {
        return Removal::Gone;
    }
    if (!gate.Passed()) {
        LogRefused(gate.Refusal("deleted"));
        return Removal::Refused;
    }
    if (!DeleteFileW(path.c_str())) {
        const LastError failed;
        return failed.With("Could not delete " + WideToUtf8(path.c_str()), path);
    }
    LogFormatted(LogLevel::Info, "Deleted: %s\n", WideToUtf8(path.c_str()).c_str());
    return Removal::Gone;
}

bool RemoveRecordedFolderIfEmpty(const std::wstring& folder) {
    if (!IsRecordedFolder(folder)) {
        LogFormatted(LogLevel::Warning, "Not a folder of this utility, so it is not removed: %s\n",
                     WideToUtf8(folder.c_str()).c_str());
        return false;
    }
    GatedPath gate(folder, GatedPath::Kind::Folder);
    if (gate.GetFinding() == GatedPath::Finding::Missing) {
        return false;
    }
    if (!gate.Passed()) {
        LogRefused(gate.Refusal("removed"));
        return false;
    }
    // The folder itself is held by the gate: let go of it. RemoveDirectoryW removes an empty
    // folder only, and a link that took its place since, never what the link names.
    gate.Release();
    return RemoveDirectoryW(folder.c_str()) != 0;
}

}  // namespace Vexa::Zephronix
