#pragma once

#include <filesystem>
#include <vector>

#include "core/expected.h"
#include "machine/run_record.h"

namespace Vexa::Zephronix {

// The folders that an install run created, so that a failed run can take them away again.
class CreatedFolders {
public:
    CreatedFolders() = default;
    // Each folder is added to the record's list of made folders before it is made, so that a
    // killed run's folders are known to the next run.
    explicit CreatedFolders(RunRecord* record) : record_(record) {}

    enum class Outcome {
        Made,     // the folder was missing and has been made here
        Existed,  // it was there already, or somebody else made it first
    };

    // Creates the folder and its missing parents, each with a DACL that only administrators can
    // change, recording each one made.
    Expected<Outcome> Create(const std::filesystem::path& folder);

    // Removes the recorded folders, the deepest first, each only while it is empty.
    void RemoveEmpty();

    const std::vector<std::filesystem::path>& Folders() const { return folders_; }

    // Adds FOLDER to the record as a folder in which probe folders are made and removed.
    Expected<void> RecordProbesIn(const std::filesystem::path& folder);

private:
    RunRecord* record_ = nullptr;
    std::vector<std::filesystem::path> folders_;  // in the order they were made
};

}  // namespace Vexa::Zephronix
