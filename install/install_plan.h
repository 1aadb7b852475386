#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "core/payload.h"
#include "install/install_location.h"

namespace Vexa::Zephronix {

// One file that the install writes: a DLL that it registers, or the kept exe.
struct InstallTarget {
    std::filesystem::path path;
    const PayloadFile* payload = nullptr;  // none for the kept exe
    std::vector<std::uint8_t> bytes;       // the carried DLL, or the running exe's bytes
};

// What an install does, decided and checked before anything is changed, then carried out as
// it stands.
struct InstallPlan {
    FolderPlan folder;
    std::vector<InstallTarget> targets;  // in the order of PayloadFiles
    // The copy of the running exe beside the DLLs, which the Apps & features entry runs.
    // Its name is as long as the DLLs' names, so the DLLs' path length holds for it too.
    InstallTarget keptExe;
};

// The DLLs, then the kept exe.
inline std::vector<const InstallTarget*> AllTargets(const InstallPlan& plan) {
    std::vector<const InstallTarget*> all;
    for (const InstallTarget& target : plan.targets) {
        all.push_back(&target);
    }
    all.push_back(&plan.keptExe);
    return all;
}

}  // namespace Vexa::Zephronix
