#include "core/random_name.h"

#include <windows.h>

#include <objbase.h>

#include "core/system_function.h"

namespace Vexa::Zephronix {

std::wstring RandomName() {
    // ole32 is loaded by the runs that make names only (install and uninstall).
    static const auto create = SystemFunction<decltype(&CoCreateGuid)>(L"ole32.dll", "CoCreateGuid");
    static const auto format = SystemFunction<decltype(&StringFromGUID2)>(L"ole32.dll", "StringFromGUID2");
    GUID guid{};
    wchar_t text[40] = {};
    if (create == nullptr || format == nullptr || FAILED(create(&guid)) || format(guid, text, 40) == 0) {
        return {};
    }
    return text;
}

}  // namespace Vexa::Zephronix
