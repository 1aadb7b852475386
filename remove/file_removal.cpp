/*
 * Deletes a list of files, logs the outcome for each one that was meant to go, and removes the
 * folder they share once it is empty. DeleteFiles works on its own copy of the entries and marks
 * each one it deleted, which DeleteFilesAndReport then reads back.
 */
#include "remove/file_removal.h"

#include <windows.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "log/format.h"
#include "log/logger.h"

namespace Vexa::Zephronix {

std::vector<FileEntry> DeleteFiles(std::vector<FileEntry> files) {
    for (FileEntry& file : files) {
        // Only entries marked for removal are tried; a failed delete leaves removed as it came in.
        if (file.remove && DeleteFileW(file.path.c_str()) != 0) {
            file.removed = true;
        }
    }
    return files;
}

void DeleteFilesAndReport(const std::vector<FileEntry>& files) {
    for (const FileEntry& file : DeleteFiles(files)) {
        if (!file.remove) {
            continue;
        }
        if (file.removed) {
            LogFormatted(LogLevel::Info, "Deleted: %s\n", WideToUtf8(file.path.c_str()).c_str());
        } else {
            LogFormatted(LogLevel::Error, "Delete: Failed: %s\n", WideToUtf8(file.path.c_str()).c_str());
        }
    }
}

Expected<bool> RemoveParentFolder(const std::vector<FileEntry>& files) {
    if (files.empty()) {
        // An empty list has no folder to judge, so it is an error rather than false.
        return ErrorType("RemoveParentFolder(): No files to check.", 0);
    }
    // Paths compare element by element: letter case counts, the kind and number of separators
    // between elements do not.
    const std::filesystem::path folder = std::filesystem::path(files.front().path).parent_path();
    for (const FileEntry& file : files) {
        const std::filesystem::path parent = std::filesystem::path(file.path).parent_path();
        if (parent != folder) {
            return ErrorType(
                "RemoveParentFolder(): Not removing the parent folder because not all files have the same parent. " +
                    WideToUtf8(folder) + " != " + WideToUtf8(parent),
                0);
        }
    }
    // Only an empty folder goes; nothing inside a folder is ever touched here.
    std::error_code error;
    // The one error_code is shared: any failed check makes the condition false, and the call
    // returns the error below.
    if (std::filesystem::is_directory(folder, error) && std::filesystem::is_empty(folder, error) &&
        std::filesystem::remove(folder, error)) {
        return true;
    }
    return ErrorType("RemoveParentFolder(): Unable to remove folder " + WideToUtf8(folder), 0);
}

}  // namespace Vexa::Zephronix
