#pragma once

#include <windows.h>

#include <shlobj.h>

#include <functional>
#include <map>
#include <string>

namespace Vexa::Zephronix {

// Orders the folder tokens as the map is walked: "%ProgramData%", "%LocalAppData%",
// "%ProgramFiles%" (any other key would come after them, by text).
struct FolderTokenOrder {
    bool operator()(const std::wstring& left, const std::wstring& right) const;
};

// Folder token -> the folder the system reports for it, for the folders it could resolve.
using KnownFolderMap = std::map<std::wstring, std::wstring, FolderTokenOrder>;

// Asks the system for one known folder, as SHGetKnownFolderPath does.
using KnownFolderLookup = std::function<HRESULT(REFKNOWNFOLDERID id, PWSTR* path)>;

// The folder that the system reports for ID (SHGetKnownFolderPath); empty when it reports none.
std::wstring KnownFolderPath(REFKNOWNFOLDERID id);

KnownFolderMap BuildKnownFolderMap();
KnownFolderMap BuildKnownFolderMap(const KnownFolderLookup& lookup);

}  // namespace Vexa::Zephronix
