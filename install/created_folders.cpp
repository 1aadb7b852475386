#include "install/created_folders.h"

#include <windows.h>

#include "core/folder_security.h"

namespace Vexa::Zephronix {

namespace fs = std::filesystem;

bool CreatedFolders::Create(const fs::path& folder, std::error_code& error) {
    error.clear();
    // The missing folders, from the deepest up to the first that exists.
    fs::path target = folder;
    while (!target.has_filename() && target.has_relative_path()) {
        target = target.parent_path();  // a trailing separator names the same folder
    }
    std::vector<fs::path> missing;
    for (fs::path at = target; !at.empty(); at = at.parent_path()) {
        const fs::file_status status = fs::status(at, error);
        if (error && !fs::status_known(status)) {
            return false;
        }
        error.clear();
        if (fs::exists(status)) {
            break;
        }
        missing.push_back(at);
        if (at == at.parent_path()) {
            break;
        }
    }
    bool made = false;
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (record_ != nullptr && !record_->Add(RunRecord::kMade, it->wstring())) {
            error.assign(static_cast<int>(GetLastError()), std::system_category());
            return false;
        }
        if (beforeCreate_ != nullptr) {
            beforeCreate_(*it);
        }
        // Only administrators may change what the install makes, from the moment it exists.
        made = CreateAdminOnlyFolder(*it);
        if (!made) {
            error.assign(static_cast<int>(GetLastError()), std::system_category());
            return false;
        }
        folders_.push_back(*it);
        // Held from now on, so that the folder stays the one that was made.
        if (chain_.Deepest() != it->parent_path() || chain_.HoldMade(*it).finding != FolderChain::Finding::Safe) {
            if (chain_.Hold(*it, false).finding != FolderChain::Finding::Safe) {
                error.assign(ERROR_ACCESS_DENIED, std::system_category());
                return false;
            }
        }
    }
    return made;
}

bool CreatedFolders::RecordProbesIn(const fs::path& folder) {
    return record_ == nullptr || record_->Add(RunRecord::kProbes, folder.wstring());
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
