#pragma once

#include <string>
#include <vector>

#include "core/expected.h"
#include "record/record_shapes.h"
#include "record/run_record.h"
#include "removal/gated_removal.h"

namespace Vexa::Zephronix {

// What the install and the uninstall both do with what a recorded run leaves behind, when they
// finish or undo it.

// A file or folder of the run that could not be removed or put back: "Could not roll back: PATH
// is left", with Windows' reason (CODE).
Error LeftByRun(const std::wstring& path, unsigned long code);

// Deletes a file of the run of SHAPE, if it is there (DeleteRecordedFile). The failure is
// LeftByRun. One that is refused (not of the shape, or it fails the path gate) has a Warning of
// its own, and is no failure of the run: it is not the run's to put back.
[[nodiscard]] Expected<Removal> DeleteOrLeft(const std::wstring& path, RecordedShape shape);

// Deletes FILES (of SHAPE) that the run is done with, each that no class key names now, and the
// folder of each driver file when it is left empty. One that cannot be deleted now (a program has
// it loaded) goes into IN_USE and onto the list of files left for the restart (kLeftFiles), which
// every later run tries again; one that fails the path gate stays where it is. The failure is that
// of writing the list.
[[nodiscard]] Expected<void> RemoveDoneFiles(const std::vector<std::wstring>& files, RecordedShape shape,
                                             std::vector<std::wstring>& inUse);

// Deletes the files that earlier runs left for the restart because a program had them loaded,
// where that program has let go of them since, and their folders when they are left empty. The
// failure is that of writing the list back.
[[nodiscard]] Expected<void> RemoveLeftFiles();

// Keeps the folders that RECORD's run made, and those of earlier installs that are still there, on
// the list of folders that installs made (for the uninstall), each after those above it; any of
// them that is empty now goes.
[[nodiscard]] Expected<void> KeepFoldersOfRun(const RunRecord& record);

}  // namespace Vexa::Zephronix
