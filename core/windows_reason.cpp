/*
 * Turns a Windows error code into one readable line by asking the system for its message text,
 * trimming the line breaks and spaces it ends with, and appending the number in parentheses.
 */
#include "core/windows_reason.h"

#include "core/local_memory.h"
#include "core/text.h"

namespace Vexa::Zephronix {

std::string WindowsReason(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    const LocalMemory<wchar_t> owned(text);
    std::wstring message = length == 0 ? std::wstring() : std::wstring(text, length);
    // System messages end in "\r\n", so the result would otherwise break the line it is placed in.
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' ')) {
        message.pop_back();
    }
    const std::string number = "(error " + std::to_string(code) + ")";
    return message.empty() ? number : WideToUtf8(message.c_str()) + " " + number;
}

}  // namespace Vexa::Zephronix
