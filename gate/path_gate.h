#pragma once

#include <filesystem>
#include <string>

#include "core/error.h"
#include "gate/folder_chain.h"

namespace Vexa::Zephronix {

// The one check that every path passes before the elevated run deletes, moves, schedules for
// the restart, runs, vouches for or writes into it, whoever named it (a class key, the record of
// a run, --path, --logfile): every folder from the drive root down is opened by handle without
// following links, judged and held denying delete and rename while this object lives, and the
// file itself is opened without following a link and must be the entry of its name in the
// folder held. What fails is left alone, and Refusal says why.
class GatedPath {
public:
    enum class Finding {
        Passed,        // a plain file (or, for a folder, a plain folder) that only administrators can change
        Missing,       // the chain held is safe, but nothing is at the path
        FolderLink,    // a folder on the way is a link
        FolderOthers,  // users without administrator rights can change a folder on the way
        FileLink,      // the file itself is a link, or leads elsewhere than its entry
        NotAFile,      // a folder or something unreadable stands at a file's name
    };
    enum class Kind { File, Folder };

    // PATH: a full drive-letter path.
    GatedPath(const std::filesystem::path& path, Kind kind);
    GatedPath(GatedPath&&) = default;
    GatedPath& operator=(GatedPath&&) = default;

    Finding GetFinding() const { return finding_; }
    bool Passed() const { return finding_ == Finding::Passed; }
    const std::filesystem::path& Path() const { return path_; }

    // Why the path fails, as a sentence's start ("A folder above it is a link"); empty when it
    // does not.
    std::string Reason() const;
    // The reason as a clause within a sentence ("a folder above it is a link").
    std::string ReasonClause() const;
    // What the reason is about, as " (link: FOLDER)" or " (folder: FOLDER)"; empty when nothing.
    std::string Detail() const;
    // The Warning "REASON, so it is not NOT_DONE: PATH DETAIL", e.g. "A folder above it is a link,
    // so it is not deleted: C:\legacy\zephronix_sdk_x64.dll (link: C:\legacy)".
    Error Refusal(const char* notDone) const;

    // The folder that holds a file (or the folder itself) when every folder down to it exists and
    // passed, open and held; nullptr otherwise. Open what lies in it relative to this handle.
    HANDLE Folder() const { return folderHeld_ ? chain_.DeepestHandle() : nullptr; }
    // Whether FILE, an open file, is the entry NAME of that folder, as the system names it.
    bool Holds(HANDLE file, const std::wstring& name) const { return folderHeld_ && chain_.HoldsEntry(file, name); }

    // Lets go of the folders: they can be removed then.
    void Release() {
        chain_.Release();
        folderHeld_ = false;
    }

private:
    std::filesystem::path path_;
    Finding finding_ = Finding::Missing;
    std::filesystem::path found_;  // the folder found on the way, for the folder findings
    bool folderHeld_ = false;      // every folder down to the file's (or the folder) is held
    FolderChain chain_;
};

}  // namespace Vexa::Zephronix
