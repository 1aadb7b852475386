#pragma once

#include "core/expected.h"
#include "install/created_folders.h"
#include "install/install_plan.h"

namespace Vexa::Zephronix {

// --install: carries out a checked plan: writes both driver DLLs into its folder and registers
// them. The value is true when both were registered. Every folder it creates is recorded in
// CREATED.
Expected<bool> Install(const InstallPlan& plan, CreatedFolders& created);

}  // namespace Vexa::Zephronix
