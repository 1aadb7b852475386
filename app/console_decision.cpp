/*
 * Turns three facts about a run into whether it opens a console and whether it waits for a key.
 */
#include "app/console_decision.h"

namespace Vexa::Zephronix {

ConsoleDecision DecideConsole(bool consoleAsked, bool outputRedirected, bool stationVisible) {
    // Redirected output or an unseen station rules out both: visible but redirected gives {false,
    // false}.
    const bool someoneCanSee = stationVisible && !outputRedirected;
    // The wait does not depend on CONSOLE_ASKED: (false, false, true) gives {false, true}.
    return ConsoleDecision{consoleAsked && someoneCanSee, someoneCanSee};
}

}  // namespace Vexa::Zephronix
