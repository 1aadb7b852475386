#pragma once

#include <filesystem>

#include "app/version.h"
#include "core/expected.h"
#include "core/known_folders.h"
#include "install/created_folders.h"

namespace Vexa::Zephronix {

// The folder to install into, created when missing: --path (or the exe's folder), with the
// folder tokens expanded and the version sub-folder added when possible.
Expected<std::filesystem::path> ResolveInstallFolder(std::filesystem::path path);
// The same, recording every folder it creates.
Expected<std::filesystem::path> ResolveInstallFolder(std::filesystem::path path, CreatedFolders& created);

// --path as given, or the exe's folder when it is empty or ".": the folder before its tokens
// are expanded. Logs nothing.
Expected<std::filesystem::path> UnexpandedInstallPath(std::filesystem::path path);

// The full path of the running exe.
Expected<std::filesystem::path> ApplicationPath();

// The path without its file name; the separator in front of the name stays.
std::filesystem::path ApplicationFolder(const std::filesystem::path& filePath);

// Replaces the folder tokens by their folders, each inserted literally.
std::filesystem::path ExpandFolderTokens(const std::filesystem::path& path, const KnownFolderMap& folders);

// Adds the version folder (e.g. 1_3_11) to the path when it can be created or is empty.
// Logs what it chose; an Error only when the file system fails.
Expected<bool> SelectVersionFolder(std::filesystem::path& path, const Resources::Version& version);
Expected<bool> SelectVersionFolder(std::filesystem::path& path, const Resources::Version& version,
                                   CreatedFolders& created);

// An Error whose message is STEP followed by the path in UTF-8, e.g. "Failed to create folder: C:\x".
ErrorType FolderError(const char* step, const std::filesystem::path& path);

// The name of the version folder, e.g. 1_3_11.
std::wstring VersionFolderName(const Resources::Version& version);

}  // namespace Vexa::Zephronix
