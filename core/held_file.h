#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "shared_with_driver/unique_resource.h"

namespace Vexa::Zephronix {

enum class FileMatch {
    Equal,       // the file holds exactly the expected bytes
    Different,   // it holds other bytes
    Missing,     // nothing is there
    Unreadable,  // something is there but could not be opened or read
};

// A file held open so that nobody can write, rename or delete it while the handle lives, with
// the result of comparing its bytes. Whoever runs a file after checking it keeps this until the
// run has ended, so that what was checked is what runs.
struct HeldFile {
    UniqueHandle handle;
    FileMatch match = FileMatch::Missing;
    unsigned long code = 0;  // Unreadable: why, as Windows said (0: it is no plain file)
};

// The file's bytes are read through one read of its whole size, after its size has matched.
HeldFile HoldAndCompare(const std::wstring& path, std::span<const std::uint8_t> expected);

}  // namespace Vexa::Zephronix
