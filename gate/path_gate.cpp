/*
 * Runs the whole check in the constructor and keeps only its outcome. The constructor holds the
 * folder chain down to the path's folder (a file's parent, or the folder itself), maps the chain's
 * finding onto the gate's own, and for a file judges its entry inside the deepest folder held.
 * Reason, ReasonClause, Detail and Refusal only turn that stored finding into warning text. The
 * chain stays held for as long as the object lives, so Folder and Holds answer for the very
 * folders that were judged.
 */
#include "gate/path_gate.h"

#include <cctype>

#include "core/text.h"

namespace Vexa::Zephronix {

namespace fs = std::filesystem;

GatedPath::GatedPath(const fs::path& path, Kind kind) : path_(path) {
    const bool file = kind == Kind::File;
    const fs::path folder = file ? path.parent_path() : path;
    // With reuse false, the deepest folder is judged like any folder above it
    // (FolderRole::Ancestor), not as one that is written into.
    const FolderChain::Result held = chain_.Hold(folder, false);
    switch (held.finding) {
        case FolderChain::Finding::Link:
            finding_ = Finding::FolderLink;
            found_ = held.folder;
            return;
        case FolderChain::Finding::OthersCanChange:
            finding_ = Finding::FolderOthers;
            found_ = held.folder;
            return;
        case FolderChain::Finding::Safe:
            break;
    }
    // A safe chain that stops short is Missing: if C:\a exists but C:\a\b does not, folderHeld_
    // stays false and Folder() returns nullptr.
    if (!held.whole) {
        finding_ = Finding::Missing;
        return;
    }
    folderHeld_ = true;
    if (!file) {
        finding_ = Finding::Passed;
        return;
    }
    switch (chain_.JudgeFile(path)) {
        case FolderChain::Entry::Missing:
            finding_ = Finding::Missing;
            break;
        case FolderChain::Entry::File:
            finding_ = Finding::Passed;
            break;
        case FolderChain::Entry::Link:
            finding_ = Finding::FileLink;
            break;
        case FolderChain::Entry::NotAFile:
            finding_ = Finding::NotAFile;
            break;
    }
}

std::string GatedPath::Reason() const {
    switch (finding_) {
        case Finding::Passed:
        case Finding::Missing:
            return {};
        case Finding::FolderLink:
            return "A folder above it is a link";
        case Finding::FolderOthers:
            return "Users without administrator rights can change a folder above it";
        case Finding::FileLink:
            return "It is a link";
        case Finding::NotAFile:
            return "It is not a plain file";
    }
    return {};
}

std::string GatedPath::ReasonClause() const {
    std::string reason = Reason();
    if (!reason.empty()) {
        // Only the first letter is lowered, so "It is a link" becomes "it is a link"; the cast to
        // unsigned char keeps std::tolower defined for bytes above 127.
        reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
    }
    return reason;
}

std::string GatedPath::Detail() const {
    switch (finding_) {
        case Finding::FolderLink:
            return " (link: " + WideToUtf8(found_) + ")";
        case Finding::FolderOthers:
            return " (folder: " + WideToUtf8(found_) + ")";
        default:
            return {};
    }
}

Error GatedPath::Refusal(const char* notDone) const {
    return Error(Reason() + ", so it is not " + notDone + ": " + WideToUtf8(path_) + Detail(), 0, path_,
                 Severity::Warning);
}

}  // namespace Vexa::Zephronix
