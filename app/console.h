#pragma once

namespace Vexa::Zephronix {

// True when standard output was handed over redirected to a file or a pipe. A terminal, a
// console, another device or no handle at all is not a redirection.
bool StandardOutputRedirected();

// Creates a console for this GUI program and reopens the standard streams on it.
void OpenConsole();

// Waits for one key press on the console, without echo; returns at once without a console.
void WaitForKey();

}  // namespace Vexa::Zephronix
