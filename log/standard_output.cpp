#include "log/standard_output.h"

#include <windows.h>

#include <io.h>

#include <cstdint>
#include <cstdio>

#include "core/text.h"

namespace Vexa::Zephronix::Log {

namespace {

// The console behind the runtime's standard output, or nullptr when it is a file, a pipe, a
// device other than a console, or nothing at all. Asked on every write: the stream is reopened
// when a console is opened.
HANDLE StandardOutputConsole() {
    const int descriptor = _fileno(stdout);
    if (descriptor < 0) {
        return nullptr;
    }
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
    DWORD mode = 0;
    if (handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) {
        return nullptr;
    }
    return handle;
}

}  // namespace

void WriteStandardOutput(const std::string& text) {
    const HANDLE console = StandardOutputConsole();
    if (console == nullptr) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        return;
    }
    std::fflush(stdout);  // whatever the stream still holds comes first
    const std::wstring wide = Utf8ToWide(text);
    DWORD written = 0;
    WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
}

}  // namespace Vexa::Zephronix::Log
