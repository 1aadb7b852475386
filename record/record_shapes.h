#pragma once

#include <string>

namespace Vexa::Zephronix {

// What an entry of the record of a run can be: only what the utility itself writes there. Any
// other entry (planted, or from another program) is never acted on.
enum class RecordedShape {
    File,    // a file under a name of the utility's own
    Staged,  // a new file under a name of its own: NAME.{GUID}.new
    Old,     // NAME.{GUID}.old: a replaced file's roll-back copy, or the running kept exe that an
             // uninstall moved out of its folder
    Probe,   // a probe folder: .zephronix_check_{GUID}
};

// The start of the name of each probe folder that the install's check makes and removes, which a
// GUID ends.
inline constexpr wchar_t kProbePrefix[] = L".zephronix_check_";

// The names of the files that the utility writes into the install folder.
inline constexpr const wchar_t* kRecordedFileNames[] = {
    L"zephronix_sdk_x64.dll", L"zephronix_sdk_x86.dll",
    L"zephronix_manager.exe",  // the kept exe that the Apps & features entry runs
};

// Whether NAME (a file or folder name, no folder) has SHAPE, letter case aside.
bool HasRecordedShape(const std::wstring& name, RecordedShape shape);

// Whether PATH is a full drive-letter path ("X:\...", no "." or ".." parts) whose last name has
// SHAPE: what a recorded entry must be before anything is done with it.
bool IsRecordedPath(const std::wstring& path, RecordedShape shape);

// Whether PATH is a full drive-letter path of a folder below the root ("X:\...", no "." or ".."
// parts, a final separator allowed): what the record's lists of folders hold.
bool IsRecordedFolder(const std::wstring& path);

}  // namespace Vexa::Zephronix
