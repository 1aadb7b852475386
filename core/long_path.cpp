#include "core/long_path.h"

#include <windows.h>

#include "shared_with_driver/grow_buffer.h"

namespace Vexa::Zephronix {

namespace {

// The long form of an existing PATH; empty when it does not exist or cannot be read.
std::wstring LongFormOf(const std::wstring& path) {
    return GrowText(
               [&path](wchar_t* buffer, DWORD capacity) { return GetLongPathNameW(path.c_str(), buffer, capacity); })
        .value_or(std::wstring());
}

}  // namespace

std::wstring LongPath(const std::wstring& path) {
    // From the whole path up: the first prefix that exists gives the long form of its part.
    std::wstring head = path;
    std::wstring tail;
    while (!head.empty()) {
        const std::wstring longForm = LongFormOf(head);
        if (!longForm.empty()) {
            return longForm + tail;
        }
        const size_t separator = head.find_last_of(L"\\/");
        if (separator == std::wstring::npos || (separator + 1 == head.size() && separator < 3)) {
            break;
        }
        tail.insert(0, head, separator);
        head.resize(separator);
        if (!head.empty() && head.back() == L':') {
            head += L'\\';  // "C:" is the drive's current folder, "C:\" its root
            tail.erase(0, 1);
        }
    }
    return path;
}

}  // namespace Vexa::Zephronix
