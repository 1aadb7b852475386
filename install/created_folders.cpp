#include "install/created_folders.h"

#include <windows.h>

#include "core/folder_security.h"

namespace Vexa::Zephronix {

namespace fs = std::filesystem;

bool CreatedFolders::Create(const fs::path& folder, std::error_code& error) {
    error.clear();
    // The missing folders, from the deepest up to the first that exists.
    std::vector<fs::path> missing;
    for (fs::path at = folder; !at.empty(); at = at.parent_path()) {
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
        // Only administrators may change what the install makes, from the moment it exists.
        made = CreateAdminOnlyFolder(*it);
        if (!made) {
            const DWORD reason = GetLastError();
            if (reason != ERROR_ALREADY_EXISTS) {
                error.assign(static_cast<int>(reason), std::system_category());
                return false;
            }
            continue;  // someone else made it in the meantime
        }
        folders_.push_back(*it);
    }
    return made;
}

bool CreatedFolders::RecordProbesIn(const fs::path& folder) {
    return record_ == nullptr || record_->Add(RunRecord::kProbes, folder.wstring());
}

void CreatedFolders::RemoveEmpty() {
    for (auto it = folders_.rbegin(); it != folders_.rend(); ++it) {
        std::error_code error;
        if (fs::is_directory(*it, error) && fs::is_empty(*it, error)) {
            fs::remove(*it, error);
        }
    }
    folders_.clear();
}

}  // namespace Vexa::Zephronix
