#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "core/expected.h"
#include "shared_with_driver/unique_resource.h"

namespace Vexa::Zephronix {

// Writing a whole file as a new one, in two steps, so that a caller can tell a target it could
// not take (in use, say) from a file that did not reach the disc whole (a full disc, say).

// Makes TARGET a new, empty file open for writing, with a protected DACL of its own
// (kAdminOnlyFileSddl): whatever is at the target is deleted first, but only while nobody has it
// open; whatever appears there in the meantime is not taken over.
Expected<UniqueHandle> CreateNewFile(const std::filesystem::path& target);

// Whether the file at TARGET can stay as it is rather than be written anew: it holds exactly
// BYTES, and its own owner and DACL leave it to administrators (JudgeFileSecurity), so that a
// file somebody else made never keeps its owner or permissions.
bool CanStayAsItIs(const std::filesystem::path& target, const std::vector<std::uint8_t>& bytes);

// Writes all of BYTES into FILE, flushes and closes it; every step is checked.
Expected<void> WriteAndClose(UniqueHandle file, const std::vector<std::uint8_t>& bytes,
                             const std::filesystem::path& target);

}  // namespace Vexa::Zephronix
