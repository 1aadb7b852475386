#pragma once

#include <functional>

#include "core/error.h"
#include "core/expected.h"

namespace Vexa::Zephronix {

// What a step that goes on past a failure hands it to, at once: the log then shows it where it
// happened, among the step's other lines. The operation's top gives it, and logs each failure it
// is handed (app/operation_run.h, LogFailure). A failure that ends a step is returned instead, as
// its Expected.
using FailureReport = std::function<void(const Error& failure)>;

// Hands each failure of RESULT to REPORT, in order.
template <typename T>
void ReportFailures(const Expected<T>& result, const FailureReport& report) {
    for (const Error& failure : result.Errors()) {
        report(failure);
    }
}

}  // namespace Vexa::Zephronix
