#pragma once

#include <string>
#include <vector>

#include "core/expected.h"

namespace Vexa::Zephronix {

// Read first by every install and uninstall: the files that earlier runs left for the restart go
// where they can (RemoveLeftFiles), then a run that was killed before its end is finished or
// undone by the steps of its own operation (install/stopped_install.h, remove/stopped_uninstall.h),
// and its record goes. A record that others than SYSTEM and Administrators can change is not acted
// on: a Warning, it is discarded, and a Warning names each folder that its list of folders that
// installs made held, which an uninstall no longer removes. Files that a program has loaded go into
// IN_USE. The Errors name what is left; a record that could not be dealt with whole stays for the
// next run.
[[nodiscard]] Expected<void> RecoverStoppedRun(std::vector<std::wstring>& inUse);

}  // namespace Vexa::Zephronix
