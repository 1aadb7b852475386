#pragma once

#include <string>
#include <vector>

#include "core/expected.h"
#include "core/failure_report.h"
#include "install/created_folders.h"
#include "install/install_plan.h"
#include "record/run_record.h"

namespace Vexa::Zephronix {

// --install: carries out a checked plan. Each DLL, and the kept exe, is written
// under a name of its own, compared with the bytes it must hold and switched to its final name
// once all are known good; both DLLs are then registered and read back, and the Apps & features
// entry and the event source are written for the kept exe. Only then is the copy that was
// installed before removed (files that a program has loaded go into IN_USE for the restart). RECORD holds what the run
// is about to change before it changes it; every folder it creates is in CREATED. The failure says what failed, at the
// first step that did; the machine is then left as that step found it, for the caller to log the failure and then call
// RollBackInstall. What the install goes on past (COM initialized already, an unreadable version, a record that cannot
// be removed at the end) goes to REPORT when it happens.
Expected<void> Install(const InstallPlan& plan, CreatedFolders& created, RunRecord& record,
                       std::vector<std::wstring>& inUse, const FailureReport& report);

// Puts the machine back as it was before a failed Install, from RECORD: logs what it restored,
// and what it could not; a record that cannot be removed afterwards goes to REPORT.
void RollBackInstall(RunRecord& record, const FailureReport& report);

}  // namespace Vexa::Zephronix
