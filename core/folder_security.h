#pragma once
// TEMPORARY STUB until the folder security branch is merged.
#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>

namespace Vexa::Zephronix {
enum class FolderRole { Root, Ancestor, ReusedFolder };
std::optional<std::filesystem::path> FirstFolderOthersCanChange(const std::filesystem::path& folder, bool reuse);
bool CreateAdminOnlyFolder(const std::filesystem::path& folder);
}  // namespace Vexa::Zephronix
