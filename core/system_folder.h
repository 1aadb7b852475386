#pragma once

#include <windows.h>

#include <string>

namespace Vexa::Zephronix {

// A call of GetSystemDirectoryW's shape: GetSystemDirectoryW, GetSystemWow64DirectoryW,
// GetWindowsDirectoryW, GetSystemWindowsDirectoryW.
using SystemFolderFunction = UINT(WINAPI*)(LPWSTR buffer, UINT length);

// The folder that FUNCTION reports, however long; empty when it reports none.
std::wstring ReportedFolder(SystemFolderFunction function);

}  // namespace Vexa::Zephronix
