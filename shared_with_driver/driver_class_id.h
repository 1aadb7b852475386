#pragma once

#include <windows.h>

namespace Vexa::Zephronix {

// The COM class ID of the driver, as text: the one place where it is written. The driver DLLs
// register under it, and the utility finds them there.
inline constexpr wchar_t kDriverClassIdText[] = L"{4c7a2e91-5b3d-4f08-9e6a-d21b7c4f3a85}";

namespace Detail {

constexpr unsigned HexDigit(wchar_t c) {
    return c >= L'0' && c <= L'9'   ? unsigned(c - L'0')
           : c >= L'a' && c <= L'f' ? unsigned(c - L'a' + 10)
                                    : unsigned(c - L'A' + 10);
}

// The number written by COUNT hex digits from AT of the text.
constexpr unsigned long long Hex(const wchar_t* text, int at, int count) {
    unsigned long long number = 0;
    for (int i = 0; i < count; ++i) {
        number = number * 16 + HexDigit(text[at + i]);
    }
    return number;
}

// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" as a GUID.
constexpr GUID GuidFromText(const wchar_t* text) {
    return GUID{static_cast<unsigned long>(Hex(text, 1, 8)),
                static_cast<unsigned short>(Hex(text, 10, 4)),
                static_cast<unsigned short>(Hex(text, 15, 4)),
                {static_cast<unsigned char>(Hex(text, 20, 2)), static_cast<unsigned char>(Hex(text, 22, 2)),
                 static_cast<unsigned char>(Hex(text, 25, 2)), static_cast<unsigned char>(Hex(text, 27, 2)),
                 static_cast<unsigned char>(Hex(text, 29, 2)), static_cast<unsigned char>(Hex(text, 31, 2)),
                 static_cast<unsigned char>(Hex(text, 33, 2)), static_cast<unsigned char>(Hex(text, 35, 2))}};
}

}  // namespace Detail

// The same class ID as a GUID.
inline constexpr GUID kDriverClassId = Detail::GuidFromText(kDriverClassIdText);

}  // namespace Vexa::Zephronix
