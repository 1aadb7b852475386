/*
 * Keeps nested process logs in one global pointer: each new ProcessLog saves the current one and
 * takes its place, and its end puts the saved one back. The free logging functions format a
 * message and forward it to whichever log is current.
 */
#include "log/process_log.h"

#include <cstdarg>
#include <string>

#include "core/text.h"

namespace Vexa::Zephronix {

namespace {

// Null before the first ProcessLog and again after the outermost one ends.
ProcessLog* current = nullptr;

}  // namespace

ProcessLog::ProcessLog() : before_(current) { current = this; }

// Lifetimes must nest; ending one that is not the newest would make current point at a log that
// has ended.
ProcessLog::~ProcessLog() { current = before_; }

void ProcessLog::AddSink(std::unique_ptr<Log::SinkInterface> sink) { logger_.AddSink(std::move(sink)); }

void LogFormatted(LogLevel level, const char* format, ...) {
    if (current == nullptr) {
        return;
    }
    va_list args;
    va_start(args, format);
    const std::string message = FormatStringV(format, args);
    va_end(args);
    current->logger_.Log(level, message);
}

// Passing the line through "%s" keeps any '%' in the error text from being read as a format
// directive.
void LogWithReason(LogLevel level, const Error& error) { LogFormatted(level, "%s\n", error.Line().c_str()); }

}  // namespace Vexa::Zephronix
