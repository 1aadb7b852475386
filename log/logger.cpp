/*
 * Hands each message, unchanged, to every sink in the order they were added.
 */
#include "log/logger.h"

namespace Vexa::Zephronix {

void Logger::AddSink(std::unique_ptr<Log::SinkInterface> sink) { sinks_.push_back(std::move(sink)); }

// With no sinks, the message is dropped.
void Logger::Log(LogLevel level, const std::string& message) {
    for (const auto& sink : sinks_) {
        sink->Write(level, message);
    }
}

}  // namespace Vexa::Zephronix
