#pragma once

#include <string>

namespace Vexa::Zephronix::Log {

// Writes UTF-8 text to the runtime's standard output. On a console the text goes out as
// UTF-16 (WriteConsoleW), so every character shows whatever the console's code page; to a
// file or a pipe it goes as the UTF-8 bytes, through the stream in text mode ("\n" as CRLF).
void WriteStandardOutput(const std::string& text);

}  // namespace Vexa::Zephronix::Log
