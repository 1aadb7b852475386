#pragma once

#include <filesystem>

#include "core/expected.h"
#include "install/created_folders.h"

namespace Vexa::Zephronix {

// --install: writes both driver DLLs into the install folder and registers them. The value is
// true when both were registered. Every folder it creates is recorded in CREATED.
Expected<bool> Install(std::filesystem::path path, CreatedFolders& created);

}  // namespace Vexa::Zephronix
