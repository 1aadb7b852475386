#include "core/long_path.h"

#include <windows.h>

#include <iterator>

#include "shared_with_driver/grow_buffer.h"

namespace Vexa::Zephronix {

namespace {

constexpr wchar_t kLongPathForm[] = L"\\\\?\\";

// Whether PATH starts with a drive letter and a backslash ("C:\...").
bool OnDrive(const std::wstring& path) {
    return path.size() >= 3 && path[1] == L':' && path[2] == L'\\';
}

// The long form of an existing PATH; empty when it does not exist or cannot be read. A drive path
// of MAX_PATH characters or more is asked for in the long-path form ("\\?\C:\..."), in which
// Windows reads it whole (and Wine 8 reads it without running past its own buffer), and given
// back without that prefix.
std::wstring LongFormOf(const std::wstring& path) {
    const bool longForm = path.size() >= MAX_PATH && OnDrive(path);
    const std::wstring asked = longForm ? kLongPathForm + path : path;
    std::wstring answer = GrowText([&asked](wchar_t* buffer, DWORD capacity) {
                              return GetLongPathNameW(asked.c_str(), buffer, capacity);
                          }).value_or(std::wstring());
    if (longForm && answer.compare(0, std::size(kLongPathForm) - 1, kLongPathForm) == 0) {
        answer.erase(0, std::size(kLongPathForm) - 1);
    }
    return answer;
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
