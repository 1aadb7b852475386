#pragma once

#include <filesystem>

#include "core/expected.h"

namespace Vexa::Zephronix {

// --install: writes both driver DLLs into the install folder and registers them.
Expected<bool> Install(std::filesystem::path path);

}  // namespace Vexa::Zephronix
