#include "install/recommended_path.h"

#include <windows.h>

#include <knownfolders.h>

#include "core/known_folders.h"
#include "core/text.h"

namespace Vexa::Zephronix {

std::string RecommendedPathOption() {
    // This exe is a 64-bit program, for which the system reports the 64-bit folder.
    const std::wstring folder = KnownFolderPath(FOLDERID_ProgramFilesX64);
    if (folder.empty()) {
        return {};
    }
    return "--path \"" + WideToUtf8((folder + L"\\ZEPHRONIX").c_str()) + "\"";
}

}  // namespace Vexa::Zephronix
