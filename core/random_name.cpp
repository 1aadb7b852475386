#include "core/random_name.h"

#include <windows.h>

#include <objbase.h>

namespace Vexa::Zephronix {

std::wstring RandomName() {
    GUID guid{};
    wchar_t text[40] = {};
    if (FAILED(CoCreateGuid(&guid)) || StringFromGUID2(guid, text, 40) == 0) {
        return {};
    }
    return text;
}

}  // namespace Vexa::Zephronix
