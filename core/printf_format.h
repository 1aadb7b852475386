#pragma once

#include <cstdio>

// ZM_PRINTF_FORMAT(F, A) marks a function whose parameter F is a printf format and whose
// arguments start at parameter A (0: a va_list), so that the compiler checks every call's
// arguments against the format. With mingw-w64 the printf family of C++ programs is mingw's
// own (C99: %zu, %lld, %ls), whose rules __MINGW_PRINTF_FORMAT names; MSVC has no such check.
#if defined(__MINGW_PRINTF_FORMAT)
#define ZM_PRINTF_FORMAT(formatIndex, firstArgument) \
    __attribute__((format(__MINGW_PRINTF_FORMAT, formatIndex, firstArgument)))
#elif defined(__GNUC__) || defined(__clang__)
#define ZM_PRINTF_FORMAT(formatIndex, firstArgument) __attribute__((format(printf, formatIndex, firstArgument)))
#else
#define ZM_PRINTF_FORMAT(formatIndex, firstArgument)
#endif
