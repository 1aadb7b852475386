/*
 * The single method through which the logger hands each message, with its level, to a destination.
 */
#pragma once

#include <string>

#include "log/log_level.h"

namespace Vexa::Zephronix::Log {

class SinkInterface {
public:
    virtual ~SinkInterface() = default;
    virtual void Write(LogLevel level, const std::string& message) = 0;
};

}  // namespace Vexa::Zephronix::Log
