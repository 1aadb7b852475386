#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/expected.h"
#include "core/file_entry.h"

namespace Vexa::Zephronix {

// --uninstall: unregisters both driver DLLs, deletes them and removes their folder, unless that
// folder is KEEP_FOLDER (the folder an install is about to write into). Its Errors name each
// registration found that was not removed (the files that could not be deleted aside); IN_USE
// receives the files that were unregistered but could not be deleted.
Expected<void> Uninstall(std::vector<std::wstring>& inUse, const std::filesystem::path& keepFolder = {});
Expected<void> Uninstall();

// The file that a registered value names as Windows opens it, when it can be a file of ours: a
// path on a drive letter ("X:\...") whose file name is the DLL's name, letter case aside.
// Nothing for relative paths, shares and device paths ("\\server\...", "\\?\...").
std::optional<std::wstring> PathOfOurs(const std::wstring& value, const std::wstring& dllName);

}  // namespace Vexa::Zephronix
