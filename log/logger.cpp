#include "log/logger.h"

#include <cstdarg>

#include "core/text.h"

namespace Vexa::Zephronix {

void Logger::AddSink(std::unique_ptr<Log::SinkInterface> sink) { sinks_.push_back(std::move(sink)); }

void Logger::Log(LogLevel level, const std::string& message) {
    for (const auto& sink : sinks_) {
        sink->Write(level, message);
    }
}

std::unique_ptr<Logger>& ProcessLogger() {
    static std::unique_ptr<Logger> logger;
    return logger;
}

void LogFormatted(LogLevel level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string message = FormatStringV(format, args);
    va_end(args);
    ProcessLogger()->Log(level, message);
}

void LogWithReason(LogLevel level, const Error& error) { LogFormatted(level, "%s\n", error.Line().c_str()); }

}  // namespace Vexa::Zephronix
