#pragma once

#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

namespace Vexa::Zephronix {

// How a failure is logged: as an error, or as a warning about something that was left alone.
enum class Severity { Error, Warning };

// What failed, on which path, and why as Windows put it. MESSAGE is the text the log shows, in
// its own words and with the names and paths it quotes; PATH is the file, folder or key the
// step acted on (empty when none); CODE is what Windows reported where the call failed: a
// Win32 error (GetLastError, an LSTATUS) or an HRESULT, 0 when no Windows call failed.
class Error {
public:
    explicit Error(std::string message, unsigned long code = 0, std::filesystem::path path = {},
                   Severity severity = Severity::Error)
        : message(std::move(message)), path(std::move(path)), code(code), severity(severity) {}

    // The line the log shows: the message, then Windows' own text for the code and the code
    // itself in brackets, e.g. "Failed to create folder: C:\x (Access is denied. 5)". Just the
    // message when the code is 0.
    std::string Line() const;

    // The same failure told in a caller's words: its code and path stay.
    Error Restated(std::string callerMessage, Severity callerSeverity = Severity::Error) const {
        return Error(std::move(callerMessage), code, path, callerSeverity);
    }

    std::string message;
    std::filesystem::path path;
    unsigned long code = 0;
    Severity severity = Severity::Error;
};

// The code of the Windows call that has just failed, read from GetLastError() when this is made.
// Written as LastError().With(message, path): the object is made before the message and path
// are built (C++17 sequences a call's postfix expression before its arguments), so string
// building cannot change the code that is reported.
class LastError {
public:
    LastError();
    Error With(std::string message, std::filesystem::path path = {}) const {
        return Error(std::move(message), code_, std::move(path));
    }
    unsigned long Code() const { return code_; }

private:
    unsigned long code_;
};

// An Error from a standard library error code: the Windows code when the library reports one
// (the system category), else 0.
Error FromErrorCode(std::string message, const std::error_code& error, std::filesystem::path path = {});

// Windows' own text for a Win32 error or an HRESULT, without its line end; empty when Windows
// has none.
std::string WindowsText(unsigned long code);

}  // namespace Vexa::Zephronix
