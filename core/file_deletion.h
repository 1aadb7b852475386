#pragma once

#include <string>

#include "core/expected.h"

namespace Vexa::Zephronix {

// Every file that the utility deletes, now or at the next restart, goes through these two: a
// read-only file goes as any other (Windows refuses to delete it, at the restart too), so each
// takes the attribute off first. A file that still cannot be deleted now (a program has it
// loaded) gets the attribute back; one scheduled for the restart keeps it off, so that the
// restart can delete it.

// Deletes the file at PATH. The failure is the deletion's, with Windows' reason.
[[nodiscard]] Expected<void> DeleteFileNow(const std::wstring& path);

// Moves the file at FROM onto TO in one rename that replaces the file there, read-only or not.
// When the rename fails, the file at TO keeps its attributes. The failure has Windows' reason.
[[nodiscard]] Expected<void> ReplaceFile(const std::wstring& from, const std::wstring& to);

// Schedules the file or empty folder at PATH for deletion at the next restart
// (PendingFileRenameOperations). The failure has Windows' reason.
[[nodiscard]] Expected<void> DeleteAtRestart(const std::wstring& path);

}  // namespace Vexa::Zephronix
