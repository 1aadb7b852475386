#include "app/console.h"

#include <windows.h>

#include <conio.h>

#include <algorithm>
#include <cstdio>

#include "core/system_function.h"

namespace Vexa::Zephronix {

namespace {

bool Redirected(DWORD standardHandle) {
    const DWORD type = GetFileType(GetStdHandle(standardHandle));
    return type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE;
}

}  // namespace

bool StandardOutputRedirected() { return Redirected(STD_OUTPUT_HANDLE); }

namespace {

bool StandardErrorRedirected() { return Redirected(STD_ERROR_HANDLE); }

}  // namespace

bool WindowStationVisible() {
    // user32 is loaded only when this is asked: a run whose output is redirected never needs it.
    const auto station = SystemFunction<decltype(&GetProcessWindowStation)>(L"user32.dll", "GetProcessWindowStation");
    const auto information =
        SystemFunction<decltype(&GetUserObjectInformationW)>(L"user32.dll", "GetUserObjectInformationW");
    USEROBJECTFLAGS flags = {};
    DWORD needed = 0;
    if (station == nullptr || information == nullptr ||
        !information(station(), UOI_FLAGS, &flags, sizeof flags, &needed)) {
        return false;
    }
    return (flags.dwFlags & WSF_VISIBLE) != 0;
}

void OpenConsole() {
    AllocConsole();
    FILE* stream = nullptr;
    freopen_s(&stream, "CONIN$", "r", stdin);
    // Output opened for reading too: the console functions (GetConsoleMode) refuse a
    // write-only console handle, and the sinks ask them whether they write to a console.
    freopen_s(&stream, "CONOUT$", "w+", stderr);
    freopen_s(&stream, "CONOUT$", "w+", stdout);
}

void WaitForKey() { _getch(); }

void ReportWhereRedirected(const std::string& message) {
    FILE* stream = StandardErrorRedirected() ? stderr : (StandardOutputRedirected() ? stdout : nullptr);
    if (stream == nullptr) {
        return;
    }
    std::string line = message;
    std::replace_if(
        line.begin(), line.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    // Text mode: the line ends in CRLF, as everything else the run writes there.
    std::fprintf(stream, "%s\n", line.c_str());
    std::fflush(stream);
}

}  // namespace Vexa::Zephronix
