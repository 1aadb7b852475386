/*
 * Deletes the files that a list marks for removal, records which ones went, can log each outcome,
 * and removes the folder holding them once every file shares it and it is empty. DeleteFiles and
 * DeleteFilesAndReport touch only entries with remove set. RemoveParentFolder is a separate step
 * that reads only the paths, so it succeeds only after the deletions have left the folder empty.
 */
#include "machine/file_removal.h"

#include <windows.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "core/same_path.h"
#include "core/text.h"
#include "log/logger.h"

namespace Vexa::Zephronix {

namespace {

// Deletes one file; a read-only file loses the attribute first, and gets it back when it
// cannot be deleted all the same (in use, say).
bool DeleteOneFile(const std::wstring& path) {
    if (DeleteFileW(path.c_str()) != 0) {
        return true;
    }
    // This is reached only after a first failed delete. A missing file, a writable file or a
    // folder gives false with no attribute changed.
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY) == 0 ||
        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return false;
    }
    if (!SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY)) {
        return false;
    }
    if (DeleteFileW(path.c_str()) != 0) {
        return true;
    }
    // Puts the read-only bit back, so a file that stays keeps the attributes it had.
    SetFileAttributesW(path.c_str(), attributes);
    return false;
}

}  // namespace

// Works on its own copy of the list, so the caller's entries keep their removed flags; an entry
// already marked removed stays so.
std::vector<FileEntry> DeleteFiles(std::vector<FileEntry> files) {
    for (FileEntry& file : files) {
        if (file.remove && DeleteOneFile(file.path)) {
            file.removed = true;
        }
    }
    return files;
}

std::vector<FileEntry> DeleteFilesAndReport(const std::vector<FileEntry>& files) {
    std::vector<FileEntry> result = DeleteFiles(files);
    for (const FileEntry& file : result) {
        if (!file.remove) {
            continue;
        }
        if (file.removed) {
            LogFormatted(LogLevel::Info, "Deleted: %s\n", WideToUtf8(file.path.c_str()).c_str());
        } else {
            LogFormatted(LogLevel::Error, "Delete: Failed: %s\n", WideToUtf8(file.path.c_str()).c_str());
        }
    }
    return result;
}

Expected<bool> RemoveParentFolder(const std::vector<FileEntry>& files) {
    if (files.empty()) {
        return ErrorType("RemoveParentFolder(): No files to check.", 0);
    }
    // The same folder as Windows opens it, letter case aside.
    const std::filesystem::path folder = std::filesystem::path(files.front().path).parent_path();
    // Each parent is compared with the first file's parent, so a single file always passes and one
    // file in another folder stops the removal.
    for (const FileEntry& file : files) {
        const std::filesystem::path parent = std::filesystem::path(file.path).parent_path();
        if (!SamePath(parent.wstring(), folder.wstring())) {
            return ErrorType(
                "RemoveParentFolder(): Not removing the parent folder because not all files have the same parent. " +
                    WideToUtf8(folder) + " != " + WideToUtf8(parent),
                0);
        }
    }
    // Only an empty folder goes; nothing inside a folder is ever touched here.
    std::error_code error;
    // One error_code serves all three calls; a failure or a non-empty folder ends in the error
    // below.
    if (std::filesystem::is_directory(folder, error) && std::filesystem::is_empty(folder, error) &&
        std::filesystem::remove(folder, error)) {
        return true;
    }
    return ErrorType("RemoveParentFolder(): Unable to remove folder " + WideToUtf8(folder), 0);
}

}  // namespace Vexa::Zephronix
