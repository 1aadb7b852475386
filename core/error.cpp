/*
 * Turns Windows failure codes into log text: WindowsText fetches the system's message, CodeText
 * prints the number, and Error::Line joins both after the message. LastError captures GetLastError
 * when it is made, and FromErrorCode keeps only system-category codes.
 */
#include "core/error.h"

#include <windows.h>

#include <cstdio>

#include "core/text.h"
#include "shared_with_driver/unique_resource.h"

namespace Vexa::Zephronix {

namespace {

// Win32 errors in decimal as Windows' tools show them; HRESULTs (the failure bit set) in hex.
std::string CodeText(unsigned long code) {
    char text[16] = {};
    // 0x80000000 is an HRESULT's failure bit, so a plain 5 prints as "5" while 0x80070005 prints
    // as "0x80070005".
    std::snprintf(text, sizeof text, (code & 0x80000000UL) != 0 ? "0x%08lX" : "%lu", code);
    return text;
}

}  // namespace

std::string WindowsText(unsigned long code) {
    wchar_t* buffer = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    // Frees the buffer that the system allocated on every return, including the empty one.
    const LocalMemory<wchar_t> owned(buffer);
    if (length == 0 || buffer == nullptr) {
        return {};
    }
    std::wstring text(buffer, length);
    // System messages end in a line break, so "Access is denied.\r\n" becomes "Access is denied.".
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) {
        text.pop_back();
    }
    return WideToUtf8(text.c_str());
}

std::string Error::Line() const {
    if (code == 0) {
        return message;
    }
    const std::string text = WindowsText(code);
    return message + " (" + (text.empty() ? "" : text + " ") + CodeText(code) + ")";
}

LastError::LastError() : code_(GetLastError()) {}

Error FromErrorCode(std::string message, const std::error_code& error, std::filesystem::path path) {
    const unsigned long code =
        error.category() == std::system_category() ? static_cast<unsigned long>(error.value()) : 0;
    return Error(std::move(message), code, std::move(path));
}

}  // namespace Vexa::Zephronix
