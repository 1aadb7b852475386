#pragma once

#include <string>

#include "core/bitness.h"
#include "core/expected.h"
#include "core/regsvr32_timeout.h"
#include "core/scope_guard.h"

namespace Vexa::Zephronix {

extern const std::wstring RegisterArgs;    // "/s"
extern const std::wstring UnregisterArgs;  // "/s /u"

// The whole command line: the quoted tool path, a space, then the parameter string.
std::wstring Regsvr32CommandLine(const std::wstring& toolPath, const std::wstring& dllPath, const std::wstring& args);

// The folder whose regsvr32 RunRegsvr32 runs for a DLL of BITNESS, and in which it runs it: the
// system folder for 64-bit DLLs, the 32-bit system folder for 32-bit DLLs. Empty when that folder
// cannot be read.
std::wstring Regsvr32Folder(Bitness bitness);

// Runs the system's regsvr32 of BITNESS hidden for one DLL, in the system folder, and waits
// for it; a failure unless it ran and exited with 0. The tool is named by its full path, so
// nothing in the current folder or beside the exe can stand in for it.
Expected<void> RunRegsvr32(const std::wstring& dllPath, const std::wstring& args, Bitness bitness,
                           unsigned long timeoutMilliseconds = kRegsvr32TimeoutMilliseconds);

// The COM step of install and uninstall: logs, initializes COM and arms the guard when COM must be
// released at the end. A Warning when COM was initialized on the thread already: the run goes on.
Expected<void> InitializeComStep(ScopeGuard& comGuard);

}  // namespace Vexa::Zephronix
