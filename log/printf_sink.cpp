#include "log/printf_sink.h"

#include <cstdio>

namespace Vexa::Zephronix::Log {

void PrintfSink::Write(LogLevel level, const std::string& message) {
    std::printf("%s: %s", LevelName(level), message.c_str());
}

}  // namespace Vexa::Zephronix::Log
