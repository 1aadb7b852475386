#pragma once

#include <windows.h>

#include <cstddef>
#include <optional>

namespace Vexa::Zephronix {

// The fixed file information of a version resource as compiled into an image (a VS_VERSIONINFO
// block of SIZE bytes): the value of its "VS_VERSION_INFO" root, found at the first 32-bit
// boundary after the key. Nothing when the block holds no valid fixed file information (too
// short, another key, a value too small or not signed 0xFEEF04BD).
std::optional<VS_FIXEDFILEINFO> FixedFileInfo(const void* block, std::size_t size);

}  // namespace Vexa::Zephronix
