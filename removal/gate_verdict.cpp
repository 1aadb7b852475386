/*
 * Turns the path gate's judgement of a path into what a run does with it, logging why a refused
 * path is left alone.
 */
#include "removal/gate_verdict.h"

#include "log/logger.h"

namespace Vexa::Zephronix {

GateVerdict Judge(const GatedPath& gate, const char* notDone) {
    if (gate.Passed()) {
        return GateVerdict::Act;
    }
    if (gate.GetFinding() == GatedPath::Finding::Missing) {
        return GateVerdict::Nothing;
    }
    LogWithReason(LogLevel::Warning, gate.Refusal(notDone));
    return GateVerdict::Refused;
}

}  // namespace Vexa::Zephronix
