/*
 * Decides whether a path names anything by trying to open it with no access rights. Only the
 * system's not-found answers count as absent.
 */
#include "core/path_exists.h"

#include <windows.h>

#include "shared_with_driver/unique_resource.h"

namespace Vexa::Zephronix {

bool PathExists(const std::wstring& path) {
    // FILE_FLAG_BACKUP_SEMANTICS lets folders open as well as files.
    const UniqueHandle handle(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (handle.Valid()) {
        return true;
    }
    switch (GetLastError()) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_BAD_NETPATH:
        case ERROR_INVALID_NAME:
            return false;
        default:
            return true;
    }
}

}  // namespace Vexa::Zephronix
