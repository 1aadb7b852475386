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

Expected<Resources::Version> ReadVersion();

// Logs "vMAJOR.MINOR.PATCH" and an empty line; logs nothing when the version is unreadable.
void ReportVersion();

}  // namespace Vexa::Zephronix
