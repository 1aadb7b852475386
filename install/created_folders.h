#pragma once

#include <filesystem>
#include <vector>

#include "core/expected.h"

namespace Vexa::Zephronix {

// The folders that an install run created, so that a failed run can take them away again.
class CreatedFolders {
public:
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

private:
    std::vector<std::filesystem::path> folders_;  // in the order they were made
};

}  // namespace Vexa::Zephronix
