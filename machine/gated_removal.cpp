#include "machine/gated_removal.h"

#include <windows.h>

#include "core/text.h"
#include "gate/path_gate.h"
#include "log/logger.h"
#include "machine/gate_verdict.h"

namespace Vexa::Zephronix {

Expected<Removal> DeleteRecordedFile(const std::wstring& path, RecordedShape shape) {
    if (!IsRecordedPath(path, shape)) {
        LogFormatted(LogLevel::Warning, "Not a file of this utility, so it is not deleted: %s\n",
                     WideToUtf8(path.c_str()).c_str());
        return Removal::Refused;
    }
    const GatedPath gate(path, GatedPath::Kind::File);
    switch (Judge(gate, "deleted")) {
        case GateVerdict::Act:
            break;
        case GateVerdict::Nothing:
            return Removal::Gone;
        case GateVerdict::Refused:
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
    if (Judge(gate, "removed") != GateVerdict::Act) {
        return false;
    }
    // The folder itself is held by the gate: let go of it. RemoveDirectoryW removes an empty
    // folder only, and a link that took its place since, never what the link names.
    gate.Release();
    return RemoveDirectoryW(folder.c_str()) != 0;
}

}  // namespace Vexa::Zephronix
