#pragma once

#include <string>

#include "core/expected.h"
#include "machine/journal_shapes.h"

namespace Vexa::Zephronix {

// What became of a file that a record or a class key named.
enum class Removal {
    Gone,     // deleted now, or nothing was there
    Refused,  // not of the recorded shape, or it failed the path gate: left alone, and a Warning says why
};

// Deletes the file at PATH, when it has SHAPE and passes the path gate (GatedPath): its folders
// are held while it goes. Logs "Deleted: PATH". The failure is the deletion's, with Windows'
// reason (a program has the file loaded, say).
[[nodiscard]] Expected<Removal> DeleteRecordedFile(const std::wstring& path, RecordedShape shape);

// Removes FOLDER when it is a recorded folder's path, passes the path gate and is empty; a
// Warning says why one that is there fails the gate. True when it went.
bool RemoveRecordedFolderIfEmpty(const std::wstring& folder);

// The same, for a folder that must go: Gone when it went or nothing is there, Refused when it is
// not a recorded folder's path or fails the gate, and the failure of the removal, with Windows'
// reason, when it stays (it holds something, or its volume cannot be written, say).
[[nodiscard]] Expected<Removal> RemoveRecordedFolder(const std::wstring& folder);

}  // namespace Vexa::Zephronix
