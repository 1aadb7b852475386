/*
 * Checks that scope guards run each action once, in reverse order of declaration, whether the
 * scope ends normally or by an early return, and that a swap moves an action from one guard to
 * another.
 */
#include "core/scope_guard.h"

#include <gtest/gtest.h>

#include <string>

using namespace Vexa::Zephronix;

namespace {

void GuardedScope(std::string& trace, bool armLate, bool returnEarly) {
    ScopeGuard first([&] { trace += "1"; });
    ScopeGuard second;
    ScopeGuard third([&] { trace += "3"; });
    if (armLate) {
        ScopeGuard armed([&] { trace += "2"; });
        // After the swap, armed holds second's empty state, so nothing runs at this block's end;
        // the 2 runs only when second dies, between 3 and 1.
        second.swap(armed);
    }
    if (returnEarly) {
        return;
    }
    trace += "body";
}

}  // namespace

TEST(ScopeGuard, RunsOnceInReverseOrderOnEveryPath) {
    struct Case {
        bool armLate;
        bool returnEarly;
        const char* expected;
    };
    for (const Case& c : {Case{true, false, "body321"}, Case{true, true, "321"}, Case{false, false, "body31"}}) {
        std::string trace;
        GuardedScope(trace, c.armLate, c.returnEarly);
        EXPECT_EQ(trace, c.expected);
    }
}
