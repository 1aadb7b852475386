/*
 * Deletes the files that a list marks for removal, marking each one that went, and removes the
 * single folder holding them all once it is empty. DeleteFiles returns its updated copy of the
 * list, whose entries RemoveParentFolder can then check.
 */
#include "removal/file_removal.h"

#include <windows.h>

#include <filesystem>
#include <string>

#include "core/file_deletion.h"
#include "core/same_path.h"
#include "core/text.h"
#include "log/logger.h"

namespace Vexa::Zephronix {

std::vector<FileEntry> DeleteFiles(std::vector<FileEntry> files) {
    for (FileEntry& file : files) {
        // A failed deletion leaves removed false and logs nothing; its error is dropped here.
        if (file.remove && DeleteFileNow(file.path).HasValue()) {
            file.removed = true;
            LogFormatted(LogLevel::Info, "Deleted: %s\n", WideToUtf8(file.path.c_str()).c_str());
        }
    }
    return files;
}

Expected<void> RemoveParentFolder(const std::vector<FileEntry>& files) {
    if (files.empty()) {
        return Error("RemoveParentFolder(): No files to check.", 0);
    }
    // The same folder as Windows opens it, letter case aside.
    const std::filesystem::path folder = std::filesystem::path(files.front().path).parent_path();
    for (const FileEntry& file : files) {
        const std::filesystem::path parent = std::filesystem::path(file.path).parent_path();
        // The first entry's parent always matches itself; any other parent stops the removal
        // before anything is touched.
        if (!SamePath(parent.wstring(), folder.wstring())) {
            return Error(
                "RemoveParentFolder(): Not removing the parent folder because not all files have the same parent. " +
                    WideToUtf8(folder) + " != " + WideToUtf8(parent),
                0, folder);
        }
    }
    // Only an empty folder goes (RemoveDirectoryW removes nothing else); nothing inside a folder
    // is ever touched here.
    if (RemoveDirectoryW(folder.c_str()) != 0) {
        return {};
    }
    // A folder that still holds a file that stayed fails here, with Windows' reason.
    return LastError().With("RemoveParentFolder(): Unable to remove folder " + WideToUtf8(folder), folder);
}

}  // namespace Vexa::Zephronix
