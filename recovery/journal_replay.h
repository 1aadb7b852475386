#pragma once

#include <string>
#include <vector>

#include "journal/journal.h"

namespace Vexa::Zephronix {

// Puts back what the recorded run changed: both class keys and the keys written for Windows (the
// Apps & features entry, the event source) as they were, the files that the
// switch moved aside back in their places, and nothing left of the new copy (its files, its files
// under names of their own, the probe folders and the folders it made), and the deletions at the
// next restart that it cancelled scheduled again (their files go into IN_USE too). Logs what it
// restored; true when everything is as it was, otherwise an Error line names what is left.
bool UndoRun(Journal& record, std::vector<std::wstring>& inUse);

// Carries the recorded run to its end once its new registration stands: removes the copy that
// was installed before (when no class key names it any more), the files that the switch moved
// aside, files under names of their own and probe folders, and keeps the folders that the run
// made for the uninstall. Files that cannot be deleted now (a program has them loaded) go into
// IN_USE. True when nothing else is left.
bool FinishRun(const Journal& record, std::vector<std::wstring>& inUse);

// Deletes the files that earlier runs left for the restart because a program had them loaded,
// where that program has let go of them since, and their folders when they are left empty. False
// when the list could not be written back.
bool RemoveLeftFiles();

// Finishes a stopped uninstall once FinishRun has: when no class key of the driver is left, the
// copy of the utility that the Apps & features entry names goes (into IN_USE when a program has it
// open), then the entry and the event source. Whether that worked.
bool FinishUninstall(std::vector<std::wstring>& inUse);

// Read first by every install and uninstall (after RemoveLeftFiles, which it calls): a run that
// was killed before its end is finished when its new registration stood, otherwise undone, and
// its record goes. A record that others than SYSTEM and Administrators can change is not acted
// on: a Warning, it is discarded, and a Warning names each folder that its list of folders that
// installs made held, which an uninstall no longer removes. True when there was none or it has
// been dealt with completely.
bool RecoverStoppedRun(std::vector<std::wstring>& inUse);

}  // namespace Vexa::Zephronix
