// TEMPORARY STUB until the folder security branch is merged.
#include "core/folder_security.h"

namespace Vexa::Zephronix {
std::optional<std::filesystem::path> FirstFolderOthersCanChange(const std::filesystem::path&, bool) {
    return std::nullopt;
}
bool CreateAdminOnlyFolder(const std::filesystem::path& folder) { return CreateDirectoryW(folder.c_str(), nullptr); }
}  // namespace Vexa::Zephronix
