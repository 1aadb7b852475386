#pragma once

namespace Vexa::Zephronix {

// Creates a console for this GUI program and reopens the standard streams on it.
void OpenConsole();

// Waits for one key press on the console, without echo; returns at once without a console.
void WaitForKey();

}  // namespace Vexa::Zephronix
