#pragma once

#include <filesystem>

#include "core/expected.h"
#include "core/running_image.h"
#include "install/created_folders.h"
#include "install/install_plan.h"

namespace Vexa::Zephronix {

// Makes the plan of an install with this --path and checks, before anything is changed, that it
// can succeed: the folder resolves and can be made, only administrators can change it and the
// folders above it, each DLL's full path fits in MAX_PATH, both DLLs can be loaded from the exe,
// no file of somebody else's is in the way and the volume has room. It may create the missing
// parents of the install folder (recorded in CREATED), but never the version folder. The copy of
// the utility that the install keeps is read from IMAGE, the running program's file held since
// the start; when that is not sure to be the program that runs, the install is refused. Logs
// nothing; the Error says why.
Expected<InstallPlan> CheckInstall(const std::filesystem::path& path, const RunningImage& image,
                                   CreatedFolders& created);

}  // namespace Vexa::Zephronix
