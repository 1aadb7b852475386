#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "core/expected.h"
#include "shared_with_driver/unique_resource.h"

namespace Vexa::Zephronix {

// The file that the loader mapped the running program from. Hold() opens the file at the exe's
// path for reading, with read sharing only, so that nobody can write, rename or delete it while
// it is held, and asks the system whether that file is the very one the image that runs was
// mapped from: the file at a path can be another program a moment after the start (its folder
// may be a user's download folder). The install reads the copy of the utility that it keeps
// through this handle, so the copy is the program that runs, whatever lies at the path later.
class RunningImage {
public:
    RunningImage() = default;  // holds nothing: Bytes() says so

    static RunningImage Hold();

    // The held file's bytes: those of the program that runs. The Error says why that cannot be
    // made sure (the file at the path was replaced before it was held, say).
    Expected<std::vector<std::uint8_t>> Bytes() const;

private:
    std::filesystem::path path_;
    UniqueHandle file_;
    std::optional<Error> problem_;  // why the held file cannot stand for the program that runs
};

}  // namespace Vexa::Zephronix
