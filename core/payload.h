#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/bitness.h"
#include "core/expected.h"

namespace Vexa::Zephronix {

// The type under which a resource is looked up.
enum class ResourceType : std::int32_t { Dll = 0 };

// One driver DLL carried in the exe: its resource name is also its file name on disc.
struct PayloadFile {
    std::wstring name;
    ResourceType type;
    Bitness bitness;
};

// The DLLs to install, the 64-bit one first.
extern const std::vector<PayloadFile> PayloadFiles;

// The entry of PayloadFiles for one build.
const PayloadFile& PayloadOf(Bitness bitness);

// One resource's bytes where they lie in the exe's own image, without a copy.
Expected<std::span<const std::uint8_t>> ResourceBytes(const std::wstring& name, ResourceType type);

// A copy of one resource's bytes from the exe's own image.
Expected<std::vector<std::uint8_t>> LoadResourceBytes(const std::wstring& name, ResourceType type);

}  // namespace Vexa::Zephronix
