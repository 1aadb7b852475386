#include "core/full_path.h"

#include <windows.h>

namespace Vexa::Zephronix {

std::wstring FullPath(const std::wstring& path) {
    if (path.empty()) {
        return {};
    }
    std::wstring full(MAX_PATH, L'\0');
    for (int attempt = 0; attempt < 4; ++attempt) {
        const DWORD length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0) {
            return {};
        }
        if (length < full.size()) {
            full.resize(length);
            return full;
        }
        full.assign(length, L'\0');  // LENGTH counts the terminating NUL here
    }
    return {};
}

}  // namespace Vexa::Zephronix
