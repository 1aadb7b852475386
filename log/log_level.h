#pragma once

#include <cstdint>

namespace Vexa::Zephronix {

enum class LogLevel : std::int32_t { Info = 1, Warning = 2, Error = 3 };

// The name the sinks print in front of a message; "Unknown" for values outside the enum.
const char* LevelName(LogLevel level);

}  // namespace Vexa::Zephronix
