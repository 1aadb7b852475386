#pragma once

#include <filesystem>

#include "core/expected.h"

namespace Vexa::Zephronix {

// The full path of the running exe.
Expected<std::filesystem::path> ApplicationPath();

}  // namespace Vexa::Zephronix
