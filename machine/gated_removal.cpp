/*
 * Deletes a file or an empty folder that the utility recorded, but only after the path has the
 * recorded shape and the path gate (GatedPath, judged by Judge) says to act. A staged file must
 * also be owned by administration or the user, which SomebodyElses checks through the file's owner
 * and LogSomebodyElses reports.
 */
#include "machine/gated_removal.h"

#include <windows.h>

#include "core/text.h"
#include "gate/folder_security.h"
#include "gate/path_gate.h"
#include "log/logger.h"
#include "machine/gate_verdict.h"
#include "shared_with_driver/unique_resource.h"

namespace Vexa::Zephronix {

Expected<Removal> DeleteRecordedFile(const std::wstring& path, RecordedShape shape) {
    if (!IsRecordedPath(path, shape)) {
        LogFormatted(LogLevel::Warning, "Not a file of this utility, so it is not deleted: %s\n",
                     WideToUtf8(path.c_str()).c_str());
        return Removal::Refused;
    }
    // The gate lives until the function returns, so its hold lasts through DeleteFileW below.
    const GatedPath gate(path, GatedPath::Kind::File);
    switch (Judge(gate, "deleted")) {
        case GateVerdict::Act:
            break;
        case GateVerdict::Nothing:
            return Removal::Gone;
        case GateVerdict::Refused:
            return Removal::Refused;
    }
    // Only staged files get the owner check; other shapes go ahead once the gate agrees.
    if (shape == RecordedShape::Staged && SomebodyElses(path, "deleted")) {
        return Removal::Refused;
    }
    if (!DeleteFileW(path.c_str())) {
        // Captured right after the failed call, before anything else can change the thread's last
        // error.
        const LastError failed;
        return failed.With("Could not delete " + WideToUtf8(path.c_str()), path);
    }
    LogFormatted(LogLevel::Info, "Deleted: %s\n", WideToUtf8(path.c_str()).c_str());
    return Removal::Gone;
}

bool SomebodyElses(const std::wstring& path, const char* notDone) {
    const UniqueHandle object(
        CreateFileW(path.c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    const DWORD opened = object.Valid() ? ERROR_SUCCESS : GetLastError();
    // A path that is gone is nobody's; any other open failure counts as somebody else's and is
    // logged as such.
    if (opened == ERROR_FILE_NOT_FOUND || opened == ERROR_PATH_NOT_FOUND ||
        (opened == ERROR_SUCCESS && OwnedByAdministrationOrUser(object.Get()))) {
        return false;
    }
    LogSomebodyElses(path, notDone);
    return true;
}

void LogSomebodyElses(const std::wstring& path, const char* notDone) {
    LogFormatted(LogLevel::Warning, "Somebody else made or changed it, so it is not %s: %s\n", notDone,
                 WideToUtf8(path.c_str()).c_str());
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
