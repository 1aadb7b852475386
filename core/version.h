#pragma once

#include <cstdint>
#include <string>

#include "core/expected.h"

namespace Vexa::Zephronix {

namespace Resources {

// The file version of the utility's own version resource.
struct Version {
    std::uint16_t major = 0;
    std::uint16_t minor = 0;
    std::uint16_t patch = 0;
    std::uint16_t build = 0;
};

}  // namespace Resources

// The file version from the exe's own version resource.
Expected<Resources::Version> ReadVersion();

// The release that the file version names, as Apps & features and the events show it ("1.3.11").
Expected<std::wstring> ReadRelease();

// A text of the exe's own version resource ("CompanyName", say), from its first string table.
Expected<std::wstring> ReadVersionString(const wchar_t* name);

}  // namespace Vexa::Zephronix
