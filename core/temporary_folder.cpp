#include "core/temporary_folder.h"

#include <windows.h>

namespace Vexa::Zephronix {

std::wstring TemporaryFolder() {
    constexpr DWORD kLength = MAX_PATH + 1;  // the longest answer GetTempPathW gives
    wchar_t buffer[kLength] = {};
    const DWORD length = GetTempPathW(kLength, buffer);
    if (length == 0 || length >= kLength) {
        return {};
    }
    return std::wstring(buffer, length);
}

}  // namespace Vexa::Zephronix
