/*
 * Formats printf-style text and converts between UTF-16 and UTF-8 with the Windows calls, each
 * measuring the needed size first and then filling a buffer of that size.
 */
#include "core/text.h"

#include <windows.h>

#include <cstdio>
#include <vector>

namespace Vexa::Zephronix {

std::string FormatStringV(const char* format, va_list args) {
    va_list measure;
    // vsnprintf consumes a va_list, so the measuring pass uses a copy and the writing pass still
    // reads ARGS from its start.
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    // Zero length and an encoding error (negative) both give an empty string.
    if (length <= 0) {
        return {};
    }
    std::vector<char> buffer(static_cast<size_t>(length) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    return std::string(buffer.data(), static_cast<size_t>(length));
}

std::string FormatString(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string result = FormatStringV(format, args);
    va_end(args);
    return result;
}

std::string WideToUtf8(const wchar_t* text) {
    // With length -1 the size counts the terminating NUL, so L"ab" gives 3; the NUL is popped
    // below.
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 0) {
        return {};
    }
    std::string result(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, result.data(), size, nullptr, nullptr);
    if (result.back() == '\0') {
        result.pop_back();
    }
    return result;
}

std::wstring Utf8ToWide(const std::string& text) {
    if (text.empty()) {
        return {};
    }
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (size <= 0) {
        return {};
    }
    std::wstring result(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size);
    return result;
}

}  // namespace Vexa::Zephronix
