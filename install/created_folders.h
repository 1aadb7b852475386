#pragma once

#include <filesystem>
#include <vector>

#include "core/expected.h"
#include "gate/folder_chain.h"
#include "record/run_record.h"

namespace Vexa::Zephronix {

// The folders that an install run created, so that a failed run can take them away again, and
// the chain of folders from the drive root down to the install folder, held for the run.
class CreatedFolders {
public:
    CreatedFolders() = default;
    // Each folder is added to the record's list of made folders before it is made, so that a
    // killed run's folders are known to the next run.
    explicit CreatedFolders(RunRecord* record) : record_(record) {}

    enum class Outcome {
        Made,     // the folder was missing and has been made here
        Existed,  // it was there already
    };

    // Creates the folder and its missing parents, each with a DACL that only administrators can
    // change, recording each one made and holding it in the chain. A folder that was missing
    // but exists when it is made (somebody else made it in the meantime) is an error
    // (ERROR_ALREADY_EXISTS): it could be theirs to change, or a link.
    Expected<Outcome> Create(const std::filesystem::path& folder);

    // Releases the chain, then removes the recorded folders, the deepest first, each only while
    // it is empty.
    void RemoveEmpty();

    const std::vector<std::filesystem::path>& Folders() const { return folders_; }

    // The folders from the drive root down to the install folder, held until the run ends.
    FolderChain& Chain() { return chain_; }

    // Adds FOLDER to the record as a folder in which probe folders are made and removed.
    Expected<void> RecordProbesIn(const std::filesystem::path& folder);

private:
    RunRecord* record_ = nullptr;
    std::vector<std::filesystem::path> folders_;  // in the order they were made
    FolderChain chain_;
};

}  // namespace Vexa::Zephronix
