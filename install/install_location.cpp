#include "install/install_location.h"

#include <windows.h>

#include <algorithm>
#include <string>
#include <system_error>

#include "core/drive_letter_path.h"
#include "core/equal_ignoring_case.h"
#include "core/full_path.h"
#include "core/long_path.h"
#include "core/path_within.h"
#include "core/payload.h"
#include "core/system_folder.h"

#include "core/text.h"
#include "listed/uninstall_entry.h"
#include "log/logger.h"

namespace Vexa::Zephronix {

namespace fs = std::filesystem;

namespace {

const fs::path& DefaultMarker() {
    static const fs::path marker(L".");
    return marker;
}

// The Windows folder in its long form; empty when the system does not say.
std::wstring WindowsFolder() {
    const std::wstring folder = ReportedFolder(&GetSystemWindowsDirectoryW);
    return folder.empty() ? std::wstring() : LongPath(folder);
}

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

}  // namespace

bool UsesDefaultFolder(const fs::path& path) { return path.empty() || path.compare(DefaultMarker()) == 0; }

Expected<fs::path> ResolveInstallPath(const fs::path& expanded, bool refuseWindowsFolder) {
    const std::wstring& text = expanded.native();
    // "\\?\", "\\.\", "\\?\UNC\", "\\server\share" and their "//" forms: device paths are not
    // checked and changed as the file system would (and regsvr32 cannot take them); shares
    // are out of the machine's hands.
    if (text.size() >= 2 && IsSeparator(text[0]) && IsSeparator(text[1])) {
        return FolderError("The install folder must be on a drive letter, not a share or device path: ", expanded);
    }
    // Windows drops trailing spaces and dots of a name, so such a folder would be checked under
    // one name and used under another.
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = start;
        while (end < text.size() && !IsSeparator(text[end])) {
            ++end;
        }
        const std::wstring_view name(text.data() + start, end - start);
        if (!name.empty() && name != L"." && name != L".." && (name.back() == L' ' || name.back() == L'.')) {
            return FolderError("A folder name in the install path ends with a space or a dot, which Windows drops: ",
                               expanded);
        }
        start = end + 1;
    }
    // Resolved once against the current folder: every later step, regsvr32 included (which runs
    // in the system folder), uses this full path.
    const std::wstring full = FullPath(text);
    if (!IsDriveLetterPath(full)) {
        return FolderError("The install folder must be on a drive letter, not a share or device path: ", expanded);
    }
    // The system's own folders are no place for the driver: the 32-bit regsvr32 would not even
    // see System32 there, but SysWOW64. The default folder next to an exe that a deployment agent
    // runs from its cache below the Windows folder (IMECache, ccmcache) is left to the Warning
    // about such caches.
    const std::wstring windows = WindowsFolder();
    if (refuseWindowsFolder && (windows.empty() || IsSameOrBelow(fs::path(LongPath(full)), fs::path(windows)))) {
        return FolderError("The install folder is inside the Windows folder: ", fs::path(full));
    }
    return fs::path(full);
}

Error FolderError(const char* step, const fs::path& path, unsigned long code) {
    return Error(step + WideToUtf8(path), code, path);
}

fs::path ApplicationFolder(const fs::path& filePath) { return fs::path(filePath).remove_filename(); }

fs::path ExpandFolderTokens(const fs::path& path, const KnownFolderMap& folders) {
    // Plain text replacement: a folder is inserted as it is, "$" and all.
    std::wstring text = path.native();
    for (const auto& [token, folder] : folders) {
        for (size_t at = text.find(token); at != std::wstring::npos; at = text.find(token, at + folder.size())) {
            text.replace(at, token.size(), folder);
        }
    }
    return fs::path(text);
}

namespace {

// The name of the version folder, e.g. 1_3_11.
std::wstring VersionFolderName(const Resources::Version& version) {
    return std::to_wstring(version.major) + L"_" + std::to_wstring(version.minor) + L"_" +
           std::to_wstring(version.patch);
}

// The choice for an existing or missing version folder.
FolderChoice ChooseVersionFolder(const fs::path& candidate) {
    std::error_code error;
    const fs::file_status status = fs::status(candidate, error);
    if (!fs::exists(status)) {
        return FolderChoice::Create;
    }
    // A file in the way is never used as the folder: nothing could be written into it.
    if (!fs::is_directory(status)) {
        return FolderChoice::Fallback;
    }
    // What an earlier run of ours left (DLLs written but never registered, say, or the kept exe of
    // the utility) is replaced;
    // anything else belongs to somebody and keeps the folder busy.
    for (fs::directory_iterator it(candidate, error), end; !error && it != end; it.increment(error)) {
        const std::wstring name = it->path().filename().wstring();
        const bool ours = it->is_regular_file(error) &&
                          (EqualIgnoringCase(name, kKeptExeName) ||
                           std::any_of(PayloadFiles.begin(), PayloadFiles.end(), [&name](const PayloadFile& payload) {
                               return EqualIgnoringCase(name, payload.name);
                           }));
        if (!ours) {
            return FolderChoice::Fallback;
        }
    }
    return error ? FolderChoice::Fallback : FolderChoice::Reuse;
}

// Whether the running exe is the copy that an install keeps: it lies under that copy's name in
// OWN, its folder, which is named after its release (VERSION_FOLDER) and holds nothing but the
// files of an install.
bool RunFromKeptExe(const fs::path& own, const std::wstring& versionFolder) {
    const auto application = ApplicationPath();
    return application.HasValue() && EqualIgnoringCase(application.GetValue().filename().wstring(), kKeptExeName) &&
           EqualIgnoringCase(own.filename().wstring(), versionFolder) && own.has_parent_path() &&
           own.parent_path() != own.root_path() && ChooseVersionFolder(own) == FolderChoice::Reuse;
}

// --path as given, or the exe's folder when it is empty or ".": the folder before its tokens
// are expanded. Logs nothing.
Expected<fs::path> UnexpandedInstallPath(fs::path path) {
    if (UsesDefaultFolder(path)) {
        auto application = ApplicationPath();
        if (auto failed = PassOn(application)) return *failed;
        path = ApplicationFolder(application.GetValue());
    }
    return path;
}

}  // namespace

Expected<FolderPlan> PlanInstallFolder(fs::path given) {
    const bool pathGiven = !UsesDefaultFolder(given);
    auto unexpanded = UnexpandedInstallPath(std::move(given));
    if (auto failed = PassOn(unexpanded)) return *failed;
    FolderPlan plan;
    plan.unexpanded = unexpanded.GetValue();
    auto resolved = ResolveInstallPath(ExpandFolderTokens(plan.unexpanded, BuildKnownFolderMap()), pathGiven);
    if (auto failed = PassOn(resolved)) return *failed;
    plan.base = resolved.GetValue();
    plan.folder = plan.base;
    auto version = ReadVersion();
    if (version.HasError()) {
        plan.versionError = version.GetError();
        plan.choice = FolderChoice::NoVersion;
        return plan;
    }
    plan.candidate = plan.base / VersionFolderName(version.GetValue());
    if (!pathGiven) {
        // The copy that an install keeps in the release's folder installs into that folder
        // itself, the same release in place, as a repair from Apps & features or by hand does.
        const fs::path own = plan.base.has_filename() ? plan.base : plan.base.parent_path();
        if (RunFromKeptExe(own, VersionFolderName(version.GetValue()))) {
            plan.unexpanded = own.parent_path();
            plan.base = own.parent_path();
            plan.candidate = own;
        }
    }
    plan.choice = ChooseVersionFolder(plan.candidate);
    if (plan.choice != FolderChoice::Fallback) {
        plan.folder = plan.candidate;
    }
    return plan;
}

namespace {

// Makes FOLDER with its missing parents; a failure unless this call made it. The Error is
// "Failed to create folder: " with FOLDER, and the reason of the step that failed.
Expected<void> CreateHere(const fs::path& folder, CreatedFolders& created) {
    const auto outcome = created.Create(folder);
    if (outcome.HasError()) {
        return FolderError("Failed to create folder: ", folder, outcome.GetError().code);
    }
    if (outcome.GetValue() != CreatedFolders::Outcome::Made) {
        return FolderError("Failed to create folder: ", folder, ERROR_ALREADY_EXISTS);
    }
    return {};
}

// Makes FOLDER with its missing parents unless it exists; logs "Created: " when it made it.
Expected<fs::path> EnsureFolder(const fs::path& folder, CreatedFolders& created) {
    std::error_code error;
    const bool exists = fs::exists(folder, error);
    if (error) {
        return FromErrorCode("Failed to check folder: " + WideToUtf8(folder), error, folder);
    }
    if (!exists) {
        const Expected<void> made = CreateHere(folder, created);
        if (auto failed = PassOn(made)) return *failed;
        LogFormatted(LogLevel::Info, "Created: %s\n", WideToUtf8(folder).c_str());
    }
    return folder;
}

}  // namespace

Expected<fs::path> PrepareInstallFolder(const FolderPlan& plan, CreatedFolders& created, const FailureReport& report) {
    LogFormatted(LogLevel::Info, "Expanding: %s\n", WideToUtf8(plan.unexpanded).c_str());
    LogFormatted(LogLevel::Info, "Expanded: %s\n", WideToUtf8(plan.base).c_str());
    if (plan.choice == FolderChoice::NoVersion) {
        report(plan.versionError->Restated(plan.versionError->message, Severity::Warning));
        return EnsureFolder(plan.base, created);
    }
    const std::string shown = WideToUtf8(plan.candidate);
    LogFormatted(LogLevel::Info, "Install path: %s\n", shown.c_str());
    std::error_code error;
    switch (plan.choice) {
        case FolderChoice::Reuse:
            if (fs::is_directory(plan.candidate, error)) {
                if (fs::is_empty(plan.candidate, error) || error) {
                    LogFormatted(LogLevel::Info, "Directory already created but empty...reusing: %s\n", shown.c_str());
                } else {
                    LogFormatted(LogLevel::Info, "Directory holds only DLLs of ours...reusing: %s\n", shown.c_str());
                }
                return plan.candidate;
            }
            [[fallthrough]];  // gone since the plan was made: made anew
        case FolderChoice::Create:
            // Only a folder made here and now is used: one that somebody else made in the
            // meantime could be theirs to change.
            if (auto failed = PassOn(CreateHere(plan.candidate, created))) return *failed;
            LogFormatted(LogLevel::Info, "Created: %s\n", shown.c_str());
            return plan.candidate;
        case FolderChoice::Fallback:
        case FolderChoice::NoVersion:
            break;
    }
    LogFormatted(LogLevel::Warning, "Error creating install directory or directory busy: %s\n", shown.c_str());
    LogFormatted(LogLevel::Info, "Defaulting to install path: %s\n", WideToUtf8(plan.base).c_str());
    return EnsureFolder(plan.base, created);
}

}  // namespace Vexa::Zephronix
