#pragma once

#include <filesystem>
#include <vector>

namespace Vexa::Zephronix {

// Takes out of the deletions that Windows carries out at the next restart
// (PendingFileRenameOperations) each one whose file is one of FILES or a folder above one of
// them, and logs "Cancelled delete at restart: " for it. Every other entry stays as it is.
// False, with an Error logged, when the entries could not be changed.
bool CancelDeletionsAtRestart(const std::vector<std::filesystem::path>& files);

}  // namespace Vexa::Zephronix
