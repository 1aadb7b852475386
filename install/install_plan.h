#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "core/payload.h"
#include "install/install_location.h"

namespace Vexa::Zephronix {

// One DLL that the install writes and registers.
struct InstallTarget {
    std::filesystem::path path;
    const PayloadFile* payload = nullptr;
    std::vector<std::uint8_t> bytes;  // the carried DLL
};

// What an install does, decided and checked before anything is changed, then carried out as
// it stands.
struct InstallPlan {
    FolderPlan folder;
    std::vector<InstallTarget> targets;  // in the order of PayloadFiles
};

}  // namespace Vexa::Zephronix
