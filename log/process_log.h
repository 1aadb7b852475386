#pragma once

#include <memory>

#include "log/logger.h"
#include "log/sink_interface.h"

namespace Vexa::Zephronix {

// The log of the process while this object lives: LogFormatted and LogWithReason (log/logger.h)
// hand every message to its sinks. The program's entry makes it before anything is logged and adds
// the sinks; the code below the entry only logs, and can neither reach nor replace it. Its end
// flushes and closes the log file. One made while another lives (a test's capture) takes the
// messages until it ends; the other then takes them again.
class ProcessLog {
public:
    ProcessLog();
    ~ProcessLog();
    ProcessLog(const ProcessLog&) = delete;
    ProcessLog& operator=(const ProcessLog&) = delete;

    void AddSink(std::unique_ptr<Log::SinkInterface> sink);

private:
    friend void LogFormatted(LogLevel level, const char* format, ...);

    Logger logger_;
    ProcessLog* before_;  // the one that took the messages before this one, if any
};

}  // namespace Vexa::Zephronix
