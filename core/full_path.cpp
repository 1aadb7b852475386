/*
 * Resolves a path to its full form through GetFullPathNameW, with GrowText sizing the buffer; an
 * empty input returns empty without asking.
 */
#include "core/full_path.h"

#include <windows.h>

#include "shared_with_driver/grow_buffer.h"

namespace Vexa::Zephronix {

std::wstring FullPath(const std::wstring& path) {
    if (path.empty()) {
        return {};
    }
    return GrowText([&path](wchar_t* buffer, DWORD capacity) {
               return GetFullPathNameW(path.c_str(), capacity, buffer, nullptr);
           })
        .value_or(std::wstring());
}

}  // namespace Vexa::Zephronix
