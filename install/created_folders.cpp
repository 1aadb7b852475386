#include "install/created_folders.h"

#include <windows.h>

#include "core/test_seam.h"
#include "core/text.h"
#include "gate/folder_security.h"

namespace Vexa::Zephronix {

namespace fs = std::filesystem;

Expected<CreatedFolders::Outcome> CreatedFolders::Create(const fs::path& folder) {
    // The missing folders, from the deepest up to the first that exists.
    fs::path target = folder;
    while (!target.has_filename() && target.has_relative_path()) {
        target = target.parent_path();  // a trailing separator names the same folder
    }
    std::vector<fs::path> missing;
    for (fs::path at = target; !at.empty(); at = at.parent_path()) {
        std::error_code error;
        const fs::file_status status = fs::status(at, error);
        if (error && !fs::status_known(status)) {
            return FromErrorCode("Failed to check folder: " + WideToUtf8(at), error, at);
        }
        if (fs::exists(status)) {
            break;
        }
        missing.push_back(at);
        if (at == at.parent_path()) {
            break;
        }
    }
    Outcome outcome = Outcome::Existed;
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (record_ != nullptr) {
            if (auto failed = PassOn(record_->Add(RunRecord::kMade, it->wstring()))) return *failed;
        }
        ZM_STEP("creating-folder", *it);
        // Only administrators may change what the install makes, from the moment it exists.
        const Expected<void> made = CreateAdminOnlyFolder(*it);
        if (made.HasError()) {
            return made.GetError().Restated("Failed to create folder: " + WideToUtf8(*it));
        }
        outcome = Outcome::Made;
        folders_.push_back(*it);
        // Held from now on, so that the folder stays the one that was made.
        if (chain_.Deepest() != it->parent_path() || chain_.HoldMade(*it).finding != FolderChain::Finding::Safe) {
            if (chain_.Hold(*it, false).finding != FolderChain::Finding::Safe) {
                return Error("Failed to create folder: " + WideToUtf8(*it), ERROR_ACCESS_DENIED, *it);
            }
        }
    }
    return outcome;
}

Expected<void> CreatedFolders::RecordProbesIn(const fs::path& folder) {
    if (record_ == nullptr) {
        return {};
    }
    return record_->Add(RunRecord::kProbes, folder.wstring());
}

void CreatedFolders::RemoveEmpty() {
    chain_.Release();
    for (auto it = folders_.rbegin(); it != folders_.rend(); ++it) {
        std::error_code error;
        if (fs::is_directory(*it, error) && fs::is_empty(*it, error)) {
            fs::remove(*it, error);
        }
    }
    folders_.clear();
}

}  // namespace Vexa::Zephronix
