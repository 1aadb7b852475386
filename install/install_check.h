#pragma once

#include <filesystem>

#include "core/expected.h"
#include "install/created_folders.h"

namespace Vexa::Zephronix {

// Checks, before anything is changed, that an install with this --path can succeed: the folder
// resolves and can be made, each DLL's full path fits in MAX_PATH, both DLLs can be loaded from
// the exe and the volume has room for them. It may create the missing parents of the install
// folder (recorded in CREATED), but never the version folder. Logs nothing; the Error says why.
Expected<bool> CheckInstall(const std::filesystem::path& path, CreatedFolders& created);

}  // namespace Vexa::Zephronix
