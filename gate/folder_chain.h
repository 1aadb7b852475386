#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "shared_with_driver/unique_resource.h"

namespace Vexa::Zephronix {

// Every existing folder from a drive's root down to one folder, each opened by handle without
// following links, judged from that handle and held open until the chain is released. While it
// is held, nobody can delete, rename or replace a folder of it, so a path through them names the
// folders that were judged.
class FolderChain {
public:
    enum class Finding {
        Safe,             // every existing folder is a plain folder that only administrators can change
        Link,             // a junction, symbolic link or mount point (or a folder swapped meanwhile)
        OthersCanChange,  // users without administrator rights can change it, or it cannot be read
    };
    struct Result {
        Finding finding = Finding::Safe;
        std::filesystem::path folder;  // the folder found, when not Safe
        bool whole = false;            // Safe, and every folder down to the one asked for exists and is held
    };
    // What stands at a name in the deepest folder held.
    enum class Entry {
        Missing,   // nothing
        File,      // a plain file, the entry of that name itself
        Link,      // a link, or a name that leads elsewhere than that entry
        NotAFile,  // a folder, or something that cannot be opened or read
    };

    FolderChain() = default;
    FolderChain(FolderChain&&) = default;
    FolderChain& operator=(FolderChain&&) = default;

    // Releases what was held, then opens, judges and holds the existing folders from the drive
    // root of FOLDER (a full drive-letter path) down to FOLDER, stopping at the first that is
    // missing or is a file. REUSE: FOLDER exists and will be written into. At the first folder
    // that is not safe, returns it (keeping the folders above it held).
    Result Hold(const std::filesystem::path& folder, bool reuse);

    // Opens, judges and holds a folder just made inside the deepest folder held.
    Result HoldMade(const std::filesystem::path& folder);

    // Opens FILE, a name in the deepest folder held, without following a link, and judges it
    // from its handle and its entry in that folder. Nothing is kept open.
    Entry JudgeFile(const std::filesystem::path& file) const;

    // Whether FILE, an open file, is the entry NAME of the deepest folder held: the name by which
    // the system knows it is that folder's, as it was judged, followed by NAME (letter case aside).
    bool HoldsEntry(HANDLE file, const std::wstring& name) const;

    // The deepest folder held, open; nullptr when none is.
    HANDLE DeepestHandle() const { return held_.empty() ? nullptr : held_.back().handle.Get(); }

    // Closes every handle: the folders can then be removed.
    void Release() { held_.clear(); }

    // The deepest folder held; empty when none is.
    std::filesystem::path Deepest() const { return held_.empty() ? std::filesystem::path() : held_.back().path; }

private:
    struct Held {
        std::filesystem::path path;
        std::wstring finalPath;  // as the system names the open folder; empty when it cannot say
        UniqueHandle handle;
    };
    enum class Opened { Held, Missing, NotSafe };
    Opened Open(const std::filesystem::path& path, bool root, bool reuse, Result& result);

    std::vector<Held> held_;
};

}  // namespace Vexa::Zephronix
