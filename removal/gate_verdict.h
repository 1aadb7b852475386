#pragma once

#include "gate/path_gate.h"

namespace Vexa::Zephronix {

// What a run does with a path that the path gate has judged.
enum class GateVerdict {
    Act,      // it passed: the path may be deleted, moved, run or looked into
    Nothing,  // nothing is there, and the folders above are safe
    Refused,  // it failed: it is left alone, and a Warning has said why
};

// The verdict on GATE's path. A refused path is logged as the Warning "REASON, so it is not
// NOT_DONE: PATH (link|folder: F)", NOT_DONE being what the caller would have done ("deleted").
GateVerdict Judge(const GatedPath& gate, const char* notDone);

}  // namespace Vexa::Zephronix
