#pragma once

#include <cstdarg>
#include <filesystem>
#include <string>

#include "core/printf_format.h"

namespace Vexa::Zephronix {

// printf-style formatting into a string of exactly the formatted length.
std::string FormatString(const char* format, ...) ZM_PRINTF_FORMAT(1, 2);
std::string FormatStringV(const char* format, va_list args) ZM_PRINTF_FORMAT(1, 0);

// UTF-8 form of a wide text, up to its first NUL.
std::string WideToUtf8(const wchar_t* text);
inline std::string WideToUtf8(const std::filesystem::path& path) { return WideToUtf8(path.c_str()); }

// UTF-16 form of a UTF-8 text (all of it, NULs included); ill-formed bytes become U+FFFD.
std::wstring Utf8ToWide(const std::string& text);

}  // namespace Vexa::Zephronix
