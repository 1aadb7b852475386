#pragma once

#include <windows.h>

#include <cstddef>
#include <optional>
#include <string>

namespace Vexa::Zephronix {

// The fixed file information of a version resource as compiled into an image (a VS_VERSIONINFO
// block of SIZE bytes): the value of its "VS_VERSION_INFO" root, found at the first 32-bit
// boundary after the key. Nothing when the block holds no valid fixed file information (too
// short, another key, a value too small or not signed 0xFEEF04BD).
std::optional<VS_FIXEDFILEINFO> FixedFileInfo(const void* block, std::size_t size);

// The text under NAME ("CompanyName", say) in the first string table of the block's
// StringFileInfo. Nothing when there is none or the block is malformed.
std::optional<std::wstring> VersionString(const void* block, std::size_t size, const wchar_t* name);

}  // namespace Vexa::Zephronix
