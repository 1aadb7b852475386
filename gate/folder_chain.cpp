#include "gate/folder_chain.h"

#include <windows.h>

#include <optional>

#include "core/equal_ignoring_case.h"
#include "gate/folder_security.h"
#include "shared_with_driver/grow_buffer.h"

namespace Vexa::Zephronix {

namespace fs = std::filesystem;

namespace {

// The name by which the system knows the open file, "\\?\C:\..." form; empty when it cannot say.
std::wstring FinalPath(HANDLE file) {
    std::wstring name =
        GrowText([file](wchar_t* buffer, DWORD capacity) {
            return GetFinalPathNameByHandleW(file, buffer, capacity, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        }).value_or(std::wstring());
    while (!name.empty() && name.back() == L'\\') {
        name.pop_back();
    }
    return name;
}

// The folder entry of PATH in its parent, as a listing shows it: whether it is a link, and its
// name. Nothing when it cannot be listed.
std::optional<WIN32_FIND_DATAW> EntryOf(const fs::path& path) {
    WIN32_FIND_DATAW entry{};
    const HANDLE search = FindFirstFileExW(path.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    FindClose(search);
    return entry;
}

}  // namespace

FolderChain::Opened FolderChain::Open(const fs::path& path, bool root, bool reuse, Result& result) {
    // Read sharing and write sharing only: while this handle is open, nobody can delete or
    // rename the folder. FILE_FLAG_OPEN_REPARSE_POINT opens a link itself, not what it names.
    UniqueHandle handle(CreateFileW(path.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle.Valid()) {
        switch (GetLastError()) {
            case ERROR_FILE_NOT_FOUND:
            case ERROR_PATH_NOT_FOUND:
            case ERROR_INVALID_NAME:
                return Opened::Missing;
            default:
                result = {Finding::OthersCanChange, path};  // cannot be judged: not relied on
                return Opened::NotSafe;
        }
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle.Get(), &info)) {
        result = {Finding::OthersCanChange, path};
        return Opened::NotSafe;
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        result = {Finding::Link, path};
        return Opened::NotSafe;
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return Opened::Missing;  // a file: no folder exists below it
    }
    std::wstring finalPath = FinalPath(handle.Get());
    if (!root) {
        // Where the system follows a link in spite of the flag, the folder's entry still shows
        // the link, and the open folder is not the entry of that name in the folder above.
        const auto entry = EntryOf(path);
        if (!entry || (entry->dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            result = {Finding::Link, path};
            return Opened::NotSafe;
        }
        const std::wstring& parentFinal = held_.back().finalPath;
        if (!finalPath.empty() && !parentFinal.empty() &&
            !EqualIgnoringCase(finalPath, parentFinal + L"\\" + entry->cFileName)) {
            result = {Finding::Link, path};
            return Opened::NotSafe;
        }
    }
    const FolderRole role = reuse ? FolderRole::ReusedFolder : root ? FolderRole::Root : FolderRole::Ancestor;
    if (OthersCanChangeFolder(handle.Get(), role)) {
        result = {Finding::OthersCanChange, path};
        return Opened::NotSafe;
    }
    held_.push_back(Held{path, std::move(finalPath), std::move(handle)});
    return Opened::Held;
}

FolderChain::Result FolderChain::Hold(const fs::path& folder, bool reuse) {
    Release();
    Result result;
    if (!folder.has_root_path()) {
        return {Finding::OthersCanChange, folder};
    }
    std::vector<fs::path> chain = {folder.root_path()};
    for (const fs::path& part : folder.relative_path()) {
        if (!part.empty()) {
            chain.push_back(chain.back() / part);
        }
    }
    for (size_t i = 0; i < chain.size(); ++i) {
        const bool last = i + 1 == chain.size();
        if (Open(chain[i], i == 0, last && reuse, result) != Opened::Held) {
            return result;  // missing (nothing below it exists either) or not safe
        }
    }
    result.whole = true;
    return result;
}

FolderChain::Result FolderChain::HoldMade(const fs::path& folder) {
    Result result;
    if (held_.empty()) {
        return Hold(folder, false);
    }
    if (Open(folder, false, false, result) == Opened::Missing) {
        result = {Finding::Link, folder};  // gone or replaced since it was made
    }
    return result;
}

FolderChain::Entry FolderChain::JudgeFile(const fs::path& file) const {
    if (held_.empty()) {
        return Entry::NotAFile;
    }
    // All sharing: the check keeps nobody from deleting the file afterwards.
    const UniqueHandle handle(CreateFileW(
        file.c_str(), FILE_READ_ATTRIBUTES | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle.Valid()) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? Entry::Missing : Entry::NotAFile;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle.Get(), &info)) {
        return Entry::NotAFile;
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return Entry::Link;
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return Entry::NotAFile;
    }
    // Where the system follows a link in spite of the flag, the entry still shows it, and the open
    // file is not the entry of that name in the folder held.
    const auto entry = EntryOf(file);
    if (!entry || (entry->dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return Entry::Link;
    }
    return HoldsEntry(handle.Get(), entry->cFileName) ? Entry::File : Entry::Link;
}

bool FolderChain::HoldsEntry(HANDLE file, const std::wstring& name) const {
    if (held_.empty()) {
        return false;
    }
    const std::wstring finalPath = FinalPath(file);
    const std::wstring& folderFinal = held_.back().finalPath;
    return !finalPath.empty() && !folderFinal.empty() && EqualIgnoringCase(finalPath, folderFinal + L"\\" + name);
}

}  // namespace Vexa::Zephronix
