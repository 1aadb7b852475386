#include "removal/run_remnants.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/same_path.h"
#include "core/text.h"
#include "registration/class_key.h"

namespace Vexa::Zephronix {

namespace fs = std::filesystem;

Error LeftByRun(const std::wstring& path, unsigned long code) {
    return Error("Could not roll back: " + WideToUtf8(path) + " is left", code, path);
}

Expected<Removal> DeleteOrLeft(const std::wstring& path, RecordedShape shape) {
    const Expected<Removal> deleted = DeleteRecordedFile(path, shape);
    if (deleted.HasError()) {
        return LeftByRun(path, deleted.GetError().code);
    }
    return deleted;
}

Expected<void> RemoveDoneFiles(const std::vector<std::wstring>& files, RecordedShape shape,
                               std::vector<std::wstring>& inUse) {
    std::vector<std::wstring> left = LastingList(kLeftFiles);
    for (const std::wstring& path : files) {
        if (NamedByAClassKey(path)) {
            continue;  // registered again: the new copy took its place
        }
        const Expected<Removal> removed = DeleteRecordedFile(path, shape);
        if (removed.HasError()) {
            // Loaded by a program: it goes at the next restart, or at the next run that finds it
            // unused.
            inUse.push_back(path);
            left.push_back(path);
        } else if (removed.GetValue() == Removal::Gone && shape == RecordedShape::File) {
            RemoveRecordedFolderIfEmpty(fs::path(path).parent_path().wstring());
        }
    }
    return SetLastingList(kLeftFiles, left);
}

Expected<void> RemoveLeftFiles() {
    std::vector<std::wstring> still;
    for (const std::wstring& path : LastingList(kLeftFiles)) {
        if (NamedByAClassKey(path)) {
            continue;  // registered again since: no longer a leftover
        }
        const bool moved = IsRecordedPath(path, RecordedShape::Old);
        const Expected<Removal> removed = DeleteRecordedFile(path, moved ? RecordedShape::Old : RecordedShape::File);
        if (removed.HasError()) {
            still.push_back(path);
        } else if (removed.GetValue() == Removal::Gone && !moved) {
            RemoveRecordedFolderIfEmpty(fs::path(path).parent_path().wstring());
        }
    }
    return SetLastingList(kLeftFiles, still);
}

Expected<void> KeepFoldersOfRun(const RunRecord& record) {
    std::vector<std::wstring> all;
    for (const fs::path& folder : InstalledFolders()) {
        all.push_back(folder.wstring());
    }
    for (const std::wstring& folder : record.Read(RunRecord::kMade)) {
        all.push_back(folder);
    }
    // A folder whose removal at the restart the run cancelled holds the new copy now: the
    // uninstall removes it.
    for (const std::wstring& cancelled : record.Read(RunRecord::kCancelled)) {
        std::error_code error;
        if (fs::is_directory(cancelled, error)) {
            all.push_back(cancelled);
        }
    }
    // The deepest (the last made) first, each only when it is empty.
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        RemoveRecordedFolderIfEmpty(*it);
    }
    std::vector<fs::path> staying;
    for (const std::wstring& folder : all) {
        std::error_code error;
        const bool listed = std::any_of(staying.begin(), staying.end(),
                                        [&folder](const fs::path& known) { return SamePath(known.wstring(), folder); });
        if (!listed && IsRecordedFolder(folder) && fs::is_directory(folder, error)) {
            staying.emplace_back(folder);
        }
    }
    // Each folder after those above it: the uninstall removes them from the last.
    std::stable_sort(staying.begin(), staying.end(),
                     [](const fs::path& a, const fs::path& b) { return a.native().size() < b.native().size(); });
    return SetInstalledFolders(staying);
}

}  // namespace Vexa::Zephronix
