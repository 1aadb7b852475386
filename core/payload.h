#pragma once

#include <cstdint>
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

// A copy of one resource's bytes from the exe's own image.
Expected<std::vector<std::uint8_t>> LoadResourceBytes(const std::wstring& name, ResourceType type);

}  // namespace Vexa::Zephronix
