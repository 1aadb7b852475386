/*
 * Asks FUNCTION for its folder through GrowText; when GrowText yields nothing, the result is
 * empty.
 */
#include "core/system_folder.h"

#include "shared_with_driver/grow_buffer.h"

namespace Vexa::Zephronix {

std::wstring ReportedFolder(SystemFolderFunction function) {
    return GrowText([function](wchar_t* buffer, DWORD capacity) { return DWORD{function(buffer, capacity)}; })
        .value_or(std::wstring());
}

}  // namespace Vexa::Zephronix
