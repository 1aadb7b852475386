#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "core/expected.h"

namespace Vexa::Zephronix {

// The full path of the running exe.
Expected<std::filesystem::path> ApplicationPath();

// The bytes of the running exe's file, as it lies on disc.
Expected<std::vector<std::uint8_t>> ApplicationBytes();

}  // namespace Vexa::Zephronix
