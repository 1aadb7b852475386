#pragma once

#include <string>

namespace Vexa::Zephronix {

// True when standard output was handed over redirected to a file or a pipe.
// A terminal, a console, another device (NUL) or no handle at all is not a redirection.
bool StandardOutputRedirected();

// True when the process's window station is visible to a user. Session 0 and the window
// stations of services are not; nor is one that cannot be asked, so that a run never waits
// for a key that may never come.
bool WindowStationVisible();

// Creates a console for this GUI program and reopens the standard streams on it.
void OpenConsole();

// Waits for one key press on the console, without echo; returns at once without a console.
void WaitForKey();

// Writes MESSAGE as one line (its line breaks become spaces) to standard error when that is
// redirected, else to standard output when that is, else nowhere: a GUI program has no other
// place where a caller reads it.
void ReportWhereRedirected(const std::string& message);

}  // namespace Vexa::Zephronix
