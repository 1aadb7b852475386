#include "log/printf_sink.h"

#include "log/standard_output.h"

namespace Vexa::Zephronix::Log {

void PrintfSink::Write(LogLevel level, const std::string& message) {
    // c_str(): a message is shown up to its first NUL, as printf's "%s" would.
    WriteStandardOutput(std::string(LevelName(level)) + ": " + message.c_str());
}

}  // namespace Vexa::Zephronix::Log
