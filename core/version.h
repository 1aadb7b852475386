#pragma once

#include <cstdint>

#include "core/expected.h"

namespace Vexa::Zephronix {

namespace Resources {

// The file version of the utility's own version resource.
struct Version {
    std::uint16_t major = 0;
    std::uint16_t minor = 0;
    std::uint16_t patch = 0;
    std::uint16_t build = 0;
};

}  // namespace Resources

// The file version from the exe's own version resource.
Expected<Resources::Version> ReadVersion();

}  // namespace Vexa::Zephronix
