#pragma once

#include "core/expected.h"
#include "install/created_folders.h"
#include "install/install_plan.h"

namespace Vexa::Zephronix {

// --install: carries out a checked plan: writes both driver DLLs into its folder and registers
// them. Its Errors say what did not succeed, each DLL's in turn. Every folder it creates is
// recorded in CREATED.
Expected<void> Install(const InstallPlan& plan, CreatedFolders& created);

}  // namespace Vexa::Zephronix
