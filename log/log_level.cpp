/*
 * Maps each log level to the word that sinks print in front of a message.
 */
#include "log/log_level.h"

namespace Vexa::Zephronix {

const char* LevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Info:
            return "Info";
        case LogLevel::Warning:
            return "Warning";
        case LogLevel::Error:
            return "Error";
    }
    // Reached only for a value cast from outside the enum.
    return "Unknown";
}

}  // namespace Vexa::Zephronix
