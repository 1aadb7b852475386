/*
 * Finds out whether the default install folder would lie in a folder that deployment tools delete
 * after their run. TransientFolders gathers those folders, and HoldingFolder compares a folder
 * against them once both are made full and long. RefuseTransientDefaultFolder joins the two for
 * the folder beside the running exe and turns a match into an Error that points to --path.
 */
#include "install/transient_folder.h"

#include <windows.h>

#include <knownfolders.h>

#include "core/full_path.h"
#include "core/known_folders.h"
#include "core/long_path.h"
#include "core/path_within.h"
#include "core/temporary_folder.h"
#include "core/text.h"
#include "install/install_location.h"
#include "install/recommended_path.h"

namespace Vexa::Zephronix {

std::vector<std::wstring> TransientFolders() {
    std::vector<std::wstring> folders;
    if (std::wstring temp = TemporaryFolder(); !temp.empty()) {
        // The size test keeps a drive root whole: "C:\" has three characters and stays as it is,
        // since "C:" alone names the drive's current folder rather than its root.
        if (temp.size() > 3 && temp.back() == L'\\') {
            temp.pop_back();  // named in messages as the other folders are, without a final separator
        }
        folders.push_back(temp);
    }
    const std::wstring windows = KnownFolderPath(FOLDERID_Windows);
    // When the Windows folder cannot be found, its four caches are left out rather than written as
    // names like "\Temp".
    if (!windows.empty()) {
        for (const wchar_t* cache : {L"Temp", L"IMECache", L"ccmcache", L"AdminArsenal\\PDQDeployRunner"}) {
            folders.push_back(windows + L"\\" + cache);
        }
    }
    if (const std::wstring programData = KnownFolderPath(FOLDERID_ProgramData); !programData.empty()) {
        folders.push_back(programData + L"\\chocolatey\\lib");
    }
    return folders;
}

std::wstring HoldingFolder(const std::wstring& folder, const std::vector<std::wstring>& folders) {
    // Long names on both sides: the system may report the temporary folder with short names.
    const std::wstring inner = LongPath(FullPath(folder));
    if (inner.empty()) {
        return {};
    }
    // The first match wins, so the order of FOLDERS decides which name is reported when one folder
    // lies inside another; the name returned is the candidate as given, not its long form.
    for (const std::wstring& candidate : folders) {
        const std::wstring outer = LongPath(FullPath(candidate));
        // A candidate that cannot be resolved is skipped, not taken as a match.
        if (!outer.empty() && IsSameOrBelow(inner, outer)) {
            return candidate;
        }
    }
    return {};
}

Expected<void> RefuseTransientDefaultFolder(const std::filesystem::path& path) {
    // When --path names a folder, nothing is checked here.
    if (!UsesDefaultFolder(path)) {
        return {};
    }
    const auto application = ApplicationPath();
    if (auto failed = PassOn(application)) return *failed;
    const std::wstring holding = HoldingFolder(ApplicationFolder(application.GetValue()).wstring(), TransientFolders());
    if (holding.empty()) {
        return {};
    }
    const std::string recommended = RecommendedPathOption();
    // With no recommendation the message ends right after "--path".
    return Error("The default install folder lies in " + WideToUtf8(holding.c_str()) +
                 ", which the tool that put the exe there deletes: choose a lasting folder with --path" +
                 (recommended.empty() ? std::string() : ", such as " + recommended) + ".");
}

}  // namespace Vexa::Zephronix
