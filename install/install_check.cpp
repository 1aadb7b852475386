#include "install/install_check.h"

#include <windows.h>

#include <cstdint>
#include <string>
#include <system_error>

#include "core/held_file.h"
#include "core/random_name.h"
#include "core/same_path.h"
#include "core/test_seam.h"
#include "core/text.h"
#include "gate/folder_chain.h"
#include "install/file_writer.h"
#include "install/recommended_path.h"
#include "listed/uninstall_entry.h"
#include "record/record_shapes.h"
#include "registration/class_key.h"

namespace Vexa::Zephronix {

namespace fs = std::filesystem;

namespace {

// The longest full path that COM's loader and regsvr32 can load, without the terminating NUL.
constexpr size_t kMaxDllPath = MAX_PATH - 1;

// Makes and removes a folder next to where the version folder would go: whether the install
// will be able to create its folder and write into it, without creating the folder itself. The
// name cannot be guessed, so nobody can make the probe fail by creating it first.
Expected<void> CanCreateFolderIn(const fs::path& folder) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        const std::wstring name = RandomName();
        if (name.empty()) {
            return Error("CoCreateGuid", ERROR_NOT_ENOUGH_MEMORY, folder);
        }
        const fs::path probe = folder / (kProbePrefix + name);
        if (CreateDirectoryW(probe.c_str(), nullptr)) {
            ZM_STEP("probe");
            RemoveDirectoryW(probe.c_str());
            return {};
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS) {
            return LastError().With("CreateDirectoryW", probe);
        }
    }
    return Error("CreateDirectoryW", ERROR_ALREADY_EXISTS, folder);
}

Error OthersCanChangeError(const fs::path& folder) {
    const std::string recommended = RecommendedPathOption();
    return Error("Users without administrator rights can change " + WideToUtf8(folder) +
                     ": choose a folder that only administrators can change" +
                     (recommended.empty() ? std::string(".") : ", such as " + recommended + "."),
                 0);
}

}  // namespace

Expected<InstallPlan> CheckInstall(const fs::path& path, const RunningImage& image, CreatedFolders& created) {
    auto folderPlan = PlanInstallFolder(path);
    if (auto failed = PassOn(folderPlan)) return *failed;
    // The DLLs' registration writes the class keys: never through a registry link, and never
    // over a key that cannot even be read.
    for (const Bitness bitness : {Bitness::X64, Bitness::X86}) {
        const ClassKeyValues read = ReadClassKey(bitness);
        if (const Expected<void> refused = ClassKeyRefusal(bitness, read.finding, read.code); refused.HasError()) {
            // The install changes nothing: a link is an Error here.
            return Error(refused.GetError().message, refused.GetError().code);
        }
    }
    InstallPlan plan;
    plan.folder = folderPlan.GetValue();
    const fs::path& base = plan.folder.base;
    const fs::path& folder = plan.folder.folder;

    std::error_code error;
    for (const PayloadFile& payload : PayloadFiles) {
        const fs::path dll = fs::absolute(folder / payload.name, error);
        if (error) {
            return FromErrorCode("Install path too long: " + WideToUtf8(folder / payload.name), error,
                                 folder / payload.name);
        }
        if (dll.native().size() > kMaxDllPath) {
            return FolderError("Install path too long: ", dll);
        }
        auto bytes = LoadResourceBytes(payload.name, payload.type);
        if (auto failed = PassOn(bytes)) return *failed;
        plan.targets.push_back(InstallTarget{folder / payload.name, &payload, std::move(bytes.GetValue())});
    }
    // The program that runs, not whatever lies at the exe's path now.
    auto running = image.Bytes();
    if (auto failed = PassOn(running)) return *failed;
    plan.keptExe = InstallTarget{folder / kKeptExeName, nullptr, std::move(running.GetValue())};

    const fs::file_status status = fs::status(base, error);
    if (error && !fs::status_known(status)) {
        return FromErrorCode("Failed to check folder: " + WideToUtf8(base), error, base);
    }
    if (fs::exists(status) && !fs::is_directory(status)) {
        return FolderError("Failed to create folder: ", folder);
    }

    // The folder that every program using the driver loads it from, and every folder above it,
    // must be out of reach of users without administrator rights, and no link may lead
    // elsewhere. They stay held, as judged, until the run ends.
    const bool reused = fs::is_directory(folder, error);
    const FolderChain::Result chain = created.Chain().Hold(folder, reused);
    if (chain.finding == FolderChain::Finding::Link) {
        return FolderError("The install path passes through a link (a junction, symbolic link or mount point): ",
                           chain.folder);
    }
    if (chain.finding == FolderChain::Finding::OthersCanChange) {
        return OthersCanChangeError(chain.folder);
    }

    // In a folder that is not the version folder of this utility, a file under a DLL's name is
    // somebody's, unless it is the carried DLL or the registered one, which the uninstall step
    // removes.
    if (plan.folder.choice == FolderChoice::Fallback || plan.folder.choice == FolderChoice::NoVersion) {
        for (const InstallTarget& target : plan.targets) {
            const HeldFile existing = HoldAndCompare(target.path.wstring(), target.bytes);
            if (existing.match != FileMatch::Missing && existing.match != FileMatch::Equal &&
                !ClassKeyNames(target.payload->bitness, target.path.wstring())) {
                return FolderError("A file that this utility did not write is in the way: ", target.path);
            }
        }
        // The same for the kept exe: another exe under its name is ours only when the Apps &
        // features entry runs it.
        const std::optional<std::wstring> entryCopy = EntryKeptExe();
        const HeldFile existing = HoldAndCompare(plan.keptExe.path.wstring(), plan.keptExe.bytes);
        if (existing.match != FileMatch::Missing && existing.match != FileMatch::Equal &&
            !(entryCopy && SamePath(*entryCopy, plan.keptExe.path.wstring()))) {
            return FolderError("A file that this utility did not write is in the way: ", plan.keptExe.path);
        }
    }

    if (const auto parents = created.Create(base); parents.HasError()) {
        return FolderError("Failed to create folder: ", folder, parents.GetError().code);
    }
    if (const Expected<void> recorded = created.RecordProbesIn(base); recorded.HasError()) {
        return FolderError("Failed to create folder: ", folder, recorded.GetError().code);
    }
    if (const Expected<void> probe = CanCreateFolderIn(base); probe.HasError()) {
        return FolderError("Failed to create folder: ", folder, probe.GetError().code);
    }

    // The new copies are written beside whatever they replace, which stays until the new
    // registration works; a target that can stay as it is is not written at all.
    std::uintmax_t needed = 0;
    for (const InstallTarget* target : AllTargets(plan)) {
        if (!CanStayAsItIs(target->path, target->bytes)) {
            needed += target->bytes.size();
        }
    }
    ULARGE_INTEGER available{};
    if (GetDiskFreeSpaceExW(base.c_str(), &available, nullptr, nullptr) && available.QuadPart < needed) {
        return FolderError("Not enough free space: ", base);
    }
    return plan;
}

}  // namespace Vexa::Zephronix
