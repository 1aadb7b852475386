#pragma once

#include <string>

#include "core/expected.h"
#include "record/record_shapes.h"

namespace Vexa::Zephronix {

// What became of a file that a record or a class key named.
enum class Removal {
    Gone,     // deleted now, or nothing was there
    Refused,  // not of the recorded shape, or it failed the path gate: left alone, and a Warning says why
};

// Deletes the file at PATH, when it has SHAPE and passes the path gate (GatedPath): its folders
// are held while it goes. A new file under a name of the utility's own (Staged) that is somebody
// else's (SomebodyElses) is left alone. A roll-back copy (Old) is whatever stood at a target,
// whoever made it: its owner tells nothing, and the folder that only administrators can change
// (the path gate) is what keeps others from putting one there. Logs "Deleted: PATH". The failure is the deletion's,
// with Windows' reason (a program has the file loaded, say).
[[nodiscard]] Expected<Removal> DeleteRecordedFile(const std::wstring& path, RecordedShape shape);

// Whether the file or folder at PATH, a name that only the utility gives to what it makes (a probe
// folder, a new file under a name of its own), is somebody else's: its owner is none of SYSTEM, Administrators,
// TrustedInstaller and the running user, who own whatever the run makes, or it cannot even be
// looked at. When so, logs the Warning "Somebody else made or changed it, so it is not NOT_DONE:
// PATH": it is left alone, and the record's entry goes with the rest.
bool SomebodyElses(const std::wstring& path, const char* notDone);
// That Warning alone, for a name that turned out to be somebody else's otherwise.
void LogSomebodyElses(const std::wstring& path, const char* notDone);

// Removes FOLDER when it is a recorded folder's path, passes the path gate and is empty; a
// Warning says why one that is there fails the gate. True when it went.
bool RemoveRecordedFolderIfEmpty(const std::wstring& folder);

// The same, for a folder that must go: Gone when it went or nothing is there, Refused when it is
// not a recorded folder's path or fails the gate, and the failure of the removal, with Windows'
// reason, when it stays (it holds something, or its volume cannot be written, say).
[[nodiscard]] Expected<Removal> RemoveRecordedFolder(const std::wstring& folder);

}  // namespace Vexa::Zephronix
