#pragma once

#include "log/sink_interface.h"

namespace Vexa::Zephronix::Log {

// Writes "Level: message" to standard output with printf. Without a console and without
// redirection the text goes nowhere, which is fine: the utility is silent by default.
class PrintfSink : public SinkInterface {
public:
    void Write(LogLevel level, const std::string& message) override;
};

}  // namespace Vexa::Zephronix::Log
