#pragma once

#include <string>

#include "core/bitness.h"
#include "core/scope_guard.h"

namespace Vexa::Zephronix {

extern const std::wstring RegisterArgs;    // "/s"
extern const std::wstring UnregisterArgs;  // "/s /u"

// How long RunRegsvr32 waits for the tool to end; a tool still running then is a failure.
inline constexpr unsigned long kRegsvr32TimeoutMilliseconds = 60 * 1000;

// The regsvr32 parameter string: the arguments, a space and the quoted DLL path.
std::wstring Regsvr32Parameters(const std::wstring& dllPath, const std::wstring& args);

// Runs regsvr32 hidden for one DLL and waits for it; true when it ran and exited with 0.
bool RunRegsvr32(std::wstring dllPath, const std::wstring& args, Bitness bitness,
                 unsigned long timeoutMilliseconds = kRegsvr32TimeoutMilliseconds);

// Initializes COM for this thread; true when the guard must uninitialize it later.
bool InitializeCom();
void UninitializeCom();

// The COM step of install and uninstall: logs, initializes COM and arms the guard when
// COM must be released at the end; warns otherwise.
void InitializeComStep(ScopeGuard& comGuard);

}  // namespace Vexa::Zephronix
