#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace Vexa::Zephronix {

enum class WriteResult { Written, NotOpened, Incomplete };

// Writes the whole file as a new one, with a protected DACL of its own (AdminOnlyFileSddl):
// whatever is at the target is deleted first (NotOpened when it cannot be, because it is in
// use, say). Every step is checked, so a file that did not reach
// the disc completely (a full disc, say) is known as such.
WriteResult WriteWholeFile(const std::filesystem::path& target, const std::vector<std::uint8_t>& bytes);

}  // namespace Vexa::Zephronix
