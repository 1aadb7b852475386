#pragma once

namespace Vexa::Zephronix {

// Whether a run opens a console for what it shows, and whether it waits for a key before it ends.
struct ConsoleDecision {
    bool openConsole = false;
    bool waitForKey = false;
};

// CONSOLE_ASKED: the command line asks to show something (--console, --status, --help).
// OUTPUT_REDIRECTED: standard output goes to a file or a pipe, which then receives the text.
// STATION_VISIBLE: the process runs in a window station that a user sees. Session 0, where
// services and deployment agents run, has none: a console there is shown to nobody, and a key
// would never come.
ConsoleDecision DecideConsole(bool consoleAsked, bool outputRedirected, bool stationVisible);

}  // namespace Vexa::Zephronix
