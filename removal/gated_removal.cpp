#include "removal/gated_removal.h"

#include <windows.h>

#include <filesystem>
#include <optional>
#include <system_error>

#include "core/file_deletion.h"
#include "core/text.h"
#include "gate/folder_security.h"
#include "gate/path_gate.h"
#include "log/logger.h"
#include "removal/gate_verdict.h"
#include "shared_with_driver/unique_resource.h"

namespace Vexa::Zephronix {

namespace {

// What became of a path that the gate judged, when it is not to be acted on: nothing there is
// gone, one that failed stays (a Warning has said why).
std::optional<Removal> NotActedOn(const GatedPath& gate, const char* notDone) {
    switch (Judge(gate, notDone)) {
        case GateVerdict::Act:
            return std::nullopt;
        case GateVerdict::Nothing:
            return Removal::Gone;
        case GateVerdict::Refused:
            break;
    }
    return Removal::Refused;
}

}  // namespace

Expected<Removal> DeleteRecordedFile(const std::wstring& path, RecordedShape shape) {
    if (!IsRecordedPath(path, shape)) {
        LogFormatted(LogLevel::Warning, "Not a file of this utility, so it is not deleted: %s\n",
                     WideToUtf8(path.c_str()).c_str());
        return Removal::Refused;
    }
    const GatedPath gate(path, GatedPath::Kind::File);
    if (const std::optional<Removal> judged = NotActedOn(gate, "deleted")) {
        return *judged;
    }
    if (shape == RecordedShape::Staged && SomebodyElses(path, "deleted")) {
        return Removal::Refused;
    }
    if (const Expected<void> deleted = DeleteFileNow(path); deleted.HasError()) {
        return deleted.GetError().Restated("Could not delete " + WideToUtf8(path.c_str()));
    }
    LogFormatted(LogLevel::Info, "Deleted: %s\n", WideToUtf8(path.c_str()).c_str());
    return Removal::Gone;
}

bool SomebodyElses(const std::wstring& path, const char* notDone) {
    const UniqueHandle object(
        CreateFileW(path.c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    const DWORD opened = object.Valid() ? ERROR_SUCCESS : GetLastError();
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

Expected<Removal> RemoveRecordedFolder(const std::wstring& folder) {
    if (!IsRecordedFolder(folder)) {
        LogFormatted(LogLevel::Warning, "Not a folder of this utility, so it is not removed: %s\n",
                     WideToUtf8(folder.c_str()).c_str());
        return Removal::Refused;
    }
    GatedPath gate(folder, GatedPath::Kind::Folder);
    if (const std::optional<Removal> judged = NotActedOn(gate, "removed")) {
        return *judged;
    }
    // The folder itself is held by the gate: let go of it. RemoveDirectoryW removes an empty
    // folder only, and a link that took its place since, never what the link names.
    gate.Release();
    if (!RemoveDirectoryW(folder.c_str())) {
        const LastError failed;
        return failed.With("Could not remove " + WideToUtf8(folder), folder);
    }
    // Wine reports success where the volume has become read-only, and leaves the folder: one
    // that is still there did not go, though no Windows call gives a reason.
    if (GetFileAttributesW(folder.c_str()) != INVALID_FILE_ATTRIBUTES) {
        return Error("Could not remove " + WideToUtf8(folder), 0, folder);
    }
    return Removal::Gone;
}

bool RemoveRecordedFolderIfEmpty(const std::wstring& folder) {
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) {
        return false;
    }
    const Expected<Removal> removed = RemoveRecordedFolder(folder);
    return removed.HasValue() && removed.GetValue() == Removal::Gone;
}

}  // namespace Vexa::Zephronix
