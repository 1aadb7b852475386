#include "app/console_decision.h"

#include <gtest/gtest.h>

using namespace Vexa::Zephronix;

TEST(DecideConsole, OnlyAVisibleUnredirectedRunShowsAConsoleOrWaits) {
    struct Case {
        bool asked;
        bool redirected;
        bool visible;
        bool openConsole;
        bool waitForKey;
    };
    const Case cases[] = {
        // At a desktop: a console when asked for, and the key wait at the end.
        {true, false, true, true, true},
        {false, false, true, false, true},
        // Output redirected: the text goes there, and nothing waits.
        {true, true, true, false, false},
        {false, true, true, false, false},
        // Session 0 or a service: nobody could see a console or press a key.
        {true, false, false, false, false},
        {false, false, false, false, false},
        {true, true, false, false, false},
        {false, true, false, false, false},
    };
    for (const Case& c : cases) {
        const ConsoleDecision decision = DecideConsole(c.asked, c.redirected, c.visible);
        const std::string label = "asked " + std::to_string(c.asked) + " redirected " + std::to_string(c.redirected) +
                                  " visible " + std::to_string(c.visible);
        EXPECT_EQ(decision.openConsole, c.openConsole) << label;
        EXPECT_EQ(decision.waitForKey, c.waitForKey) << label;
    }
}
