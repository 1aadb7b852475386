#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/printf_format.h"
#include "log/log_level.h"
#include "log/sink_interface.h"

namespace Vexa::Zephronix {

// An ordered list of sinks; every message goes to each of them in the order they were added.
class Logger {
public:
    void AddSink(std::unique_ptr<Log::SinkInterface> sink);
    void Log(LogLevel level, const std::string& message);

private:
    std::vector<std::unique_ptr<Log::SinkInterface>> sinks_;
};

// Formats with printf rules and hands the text to the process's log (log/process_log.h, which
// the program's entry sets up); nothing is written while there is none.
void LogFormatted(LogLevel level, const char* format, ...) ZM_PRINTF_FORMAT(2, 3);

// Logs the line of ERROR, its message with Windows' reason (Error::Line), at LEVEL.
void LogWithReason(LogLevel level, const Error& error);

}  // namespace Vexa::Zephronix
