#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/expected.h"

namespace Vexa::Zephronix {

// The folders that the tools which start this program delete once their run is over: the run's
// temporary folder (winget downloads into it), %windir%\Temp, and the caches of Intune
// (%windir%\IMECache), Configuration Manager (%windir%\ccmcache), PDQ Deploy
// (%windir%\AdminArsenal\PDQDeployRunner) and Chocolatey (%ProgramData%\chocolatey\lib).
std::vector<std::wstring> TransientFolders();

// The first of FOLDERS that is FOLDER or holds it, both compared as Windows opens them, short
// (8.3) names read as long ones; empty when none does.
std::wstring HoldingFolder(const std::wstring& folder, const std::vector<std::wstring>& folders);

// An Error when --path (PATH as given) leaves the install folder to its default, next to the exe,
// and the exe lies in one of the transient folders: the registration would outlive the folder,
// which anyone could then make again with their own DLL in it.
[[nodiscard]] Expected<void> RefuseTransientDefaultFolder(const std::filesystem::path& path);

}  // namespace Vexa::Zephronix
