#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "core/application_path.h"
#include "core/expected.h"
#include "core/failure_report.h"
#include "core/known_folders.h"
#include "core/version.h"
#include "install/created_folders.h"

namespace Vexa::Zephronix {

// How the install folder is chosen for a version folder.
enum class FolderChoice {
    Create,     // the version folder is missing and is made
    Reuse,      // it exists and holds nothing but files with the driver DLLs' names and the kept exe's
    Fallback,   // it is busy (other content, or a file in its place): the base folder is used
    NoVersion,  // the version is unreadable: the base folder is used
};

// Where an install goes, decided before anything is changed.
struct FolderPlan {
    std::filesystem::path unexpanded;   // --path as given, or the exe's folder
    std::filesystem::path base;         // with its tokens expanded, as a full drive-letter path
    std::filesystem::path candidate;    // the version folder below it; empty without a version
    std::optional<Error> versionError;  // why the version could not be read
    FolderChoice choice = FolderChoice::NoVersion;
    std::filesystem::path folder;  // where the DLLs go: the candidate or the base folder
};

// Decides the install folder for --path without changing anything or logging.
Expected<FolderPlan> PlanInstallFolder(std::filesystem::path path);

// Carries out the plan: logs what was decided and makes the folders it needs, recording each
// one in CREATED. A version folder that appeared after the plan was made is not used. Why the
// version could not be read goes to REPORT as a Warning, and the base folder is used.
Expected<std::filesystem::path> PrepareInstallFolder(const FolderPlan& plan, CreatedFolders& created,
                                                     const FailureReport& report);

// Whether --path as given (PATH) leaves the install folder to its default, next to the exe.
bool UsesDefaultFolder(const std::filesystem::path& path);

// The expanded --path as every later step uses it: a full drive-letter path, resolved against
// the current folder. An Error that says why for a share or device path ("\\?\", "\\.\",
// "\\server\share", "//..."), a folder name that ends with a space or a dot, and a folder inside
// the Windows folder (unless REFUSE_WINDOWS_FOLDER is false: the default folder next to the exe).
Expected<std::filesystem::path> ResolveInstallPath(const std::filesystem::path& expanded,
                                                   bool refuseWindowsFolder = true);

// The path without its file name; the separator in front of the name stays.
std::filesystem::path ApplicationFolder(const std::filesystem::path& filePath);

// Replaces the folder tokens by their folders, each inserted literally.
std::filesystem::path ExpandFolderTokens(const std::filesystem::path& path, const KnownFolderMap& folders);

// An Error whose message is STEP followed by the path in UTF-8, e.g. "Failed to create folder: C:\x",
// with the Windows code of the step that failed (0: none did).
Error FolderError(const char* step, const std::filesystem::path& path, unsigned long code = 0);

}  // namespace Vexa::Zephronix
