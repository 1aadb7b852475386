#include "install/install_location.h"

#include <windows.h>

#include <string>
#include <system_error>

#include "log/format.h"
#include "log/logger.h"

namespace Vexa::Zephronix {

namespace fs = std::filesystem;

namespace {

constexpr DWORD kModuleNameLength = 1024;

const fs::path& DefaultMarker() {
    static const fs::path marker(L".");
    return marker;
}

}  // namespace

ErrorType FolderError(const char* step, const fs::path& path) { return ErrorType(step + WideToUtf8(path), 0); }

std::wstring VersionFolderName(const Resources::Version& version) {
    return std::to_wstring(version.major) + L"_" + std::to_wstring(version.minor) + L"_" +
           std::to_wstring(version.patch);
}

Expected<fs::path> ApplicationPath() {
    wchar_t buffer[kModuleNameLength] = {};
    const DWORD length = GetModuleFileNameW(nullptr, buffer, kModuleNameLength);
    if (length == 0 || length == kModuleNameLength) {
        return ErrorType("ApplicationPath():GetModuleFileName(): Failed.", 0);
    }
    return fs::path(buffer);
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

Expected<bool> SelectVersionFolder(fs::path& path, const Resources::Version& version) {
    CreatedFolders created;
    return SelectVersionFolder(path, version, created);
}

Expected<bool> SelectVersionFolder(fs::path& path, const Resources::Version& version, CreatedFolders& created) {
    const fs::path candidate = path / VersionFolderName(version);
    LogFormatted(LogLevel::Info, "Install path: %s\n", WideToUtf8(candidate).c_str());

    std::error_code error;
    const fs::file_status status = fs::status(candidate, error);
    if (error && !fs::status_known(status)) {
        return FolderError("Failed to check folder: ", candidate);
    }
    // A file in the way is never used as the folder: nothing could be written into it.
    const bool blocked = fs::exists(status) && !fs::is_directory(status);
    if (!blocked) {
        if (created.Create(candidate, error)) {
            path = candidate;
            LogFormatted(LogLevel::Info, "Created: %s\n", WideToUtf8(path).c_str());
            return true;
        }
        if (error) {
            return FolderError("Failed to create folder: ", candidate);
        }
        const bool empty = fs::is_empty(candidate, error);
        if (error) {
            return FolderError("Failed to read folder: ", candidate);
        }
        if (empty) {
            path = candidate;
            LogFormatted(LogLevel::Info, "Directory already created but empty...reusing: %s\n",
                         WideToUtf8(path).c_str());
            return true;
        }
    }
    LogFormatted(LogLevel::Warning, "Error creating install directory or directory busy: %s\n",
                 WideToUtf8(candidate).c_str());
    LogFormatted(LogLevel::Info, "Defaulting to install path: %s\n", WideToUtf8(path).c_str());
    return true;
}

Expected<fs::path> UnexpandedInstallPath(fs::path path) {
    if (path.empty()) {
        path = DefaultMarker();
    }
    if (path.compare(DefaultMarker()) == 0) {
        auto application = ApplicationPath();
        if (application.HasError()) {
            return application.GetError();
        }
        path = ApplicationFolder(application.GetValue());
    }
    return path;
}

Expected<fs::path> ResolveInstallFolder(fs::path path) {
    CreatedFolders created;
    return ResolveInstallFolder(std::move(path), created);
}

Expected<fs::path> ResolveInstallFolder(fs::path given, CreatedFolders& created) {
    auto unexpanded = UnexpandedInstallPath(std::move(given));
    if (unexpanded.HasError()) {
        return unexpanded.GetError();
    }
    fs::path path = unexpanded.GetValue();

    LogFormatted(LogLevel::Info, "Expanding: %s\n", WideToUtf8(path).c_str());
    path = ExpandFolderTokens(path, BuildKnownFolderMap());
    LogFormatted(LogLevel::Info, "Expanded: %s\n", WideToUtf8(path).c_str());

    auto version = ReadVersion();
    if (version.HasValue()) {
        auto selected = SelectVersionFolder(path, version.GetValue(), created);
        if (selected.HasError()) {
            return selected.GetError();
        }
    } else {
        LogFormatted(LogLevel::Warning, "%s\n", version.GetError().message.c_str());
    }

    std::error_code error;
    const bool exists = fs::exists(path, error);
    if (error) {
        return FolderError("Failed to check folder: ", path);
    }
    if (!exists) {
        if (!created.Create(path, error) || error) {
            return FolderError("Failed to create folder: ", path);
        }
        LogFormatted(LogLevel::Info, "Created: %s\n", WideToUtf8(path).c_str());
    }
    return path;
}

}  // namespace Vexa::Zephronix
