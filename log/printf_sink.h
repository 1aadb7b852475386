#pragma once

#include "log/sink_interface.h"

namespace Vexa::Zephronix::Log {

// Writes "Level: message" to standard output, the message up to its first NUL: on a console
// as UTF-16 text, otherwise as the UTF-8 bytes. Without a console and without redirection
// the text goes nowhere, which is fine: the utility is silent by default.
class PrintfSink : public SinkInterface {
public:
    void Write(LogLevel level, const std::string& message) override;
};

}  // namespace Vexa::Zephronix::Log
