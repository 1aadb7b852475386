#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/bitness.h"
#include "core/expected.h"
#include "core/regsvr32_timeout.h"
#include "core/scope_guard.h"
#include "shared_with_driver/unique_resource.h"

namespace Vexa::Zephronix {

extern const std::wstring RegisterArgs;    // "/s"
extern const std::wstring UnregisterArgs;  // "/s /u"

// The whole command line: the quoted tool path, a space, then the parameter string.
std::wstring Regsvr32CommandLine(const std::wstring& toolPath, const std::wstring& dllPath, const std::wstring& args);

// The folder whose regsvr32 Regsvr32Run runs for a DLL of BITNESS, and in which it runs it: the
// system folder for 64-bit DLLs, the 32-bit system folder for 32-bit DLLs. Empty when that folder
// cannot be read.
std::wstring Regsvr32Folder(Bitness bitness);

// One run of the system's regsvr32 of BITNESS for one DLL: started hidden, in the system folder,
// in a job object that ends it with everything it started (the 32-bit tool that it starts for a
// 32-bit DLL) when the job's handle closes. The tool is named by its full path, so nothing in the
// current folder or beside the exe can stand in for it. Runs for several DLLs go on side by side;
// each counts its time-out from its own start. One still running when the object goes (its caller
// gave up on it) is ended with everything it started, and waited for, before the destructor
// returns: nothing of it goes on changing the machine behind its caller's back.
class Regsvr32Run {
public:
    static Expected<Regsvr32Run> Start(const std::wstring& dllPath, const std::wstring& args, Bitness bitness,
                                       unsigned long timeoutMilliseconds = kRegsvr32TimeoutMilliseconds);
    Regsvr32Run(Regsvr32Run&&) noexcept = default;
    Regsvr32Run& operator=(Regsvr32Run&&) = delete;
    ~Regsvr32Run();

    // Waits for the tool to end, at most until its time-out has passed since its start; a failure
    // unless it exited with 0. A tool still running then is ended, and waited for.
    Expected<void> Wait();

private:
    Regsvr32Run(UniqueHandle job, UniqueHandle process, std::wstring dllPath, unsigned long long deadline);
    void End();

    UniqueHandle job_;
    UniqueHandle process_;
    std::wstring dllPath_;
    unsigned long long deadline_ = 0;  // GetTickCount64 at the start plus the time-out
};

// Starts regsvr32 with ARGS for each of DLLS (a path and the bitness of its build), all at once,
// in their order, under the time-out that Regsvr32TimeoutMilliseconds gives; each result in the
// order of DLLS.
std::vector<Expected<Regsvr32Run>> StartRegsvr32Runs(const std::vector<std::pair<std::wstring, Bitness>>& dlls,
                                                     const std::wstring& args);

// The end of RUN (see Regsvr32Run::Wait), or why it did not start.
Expected<void> Ended(Expected<Regsvr32Run>& run);

// The COM step of install and uninstall: logs, initializes COM and arms the guard when COM must be
// released at the end. A Warning when COM was initialized on the thread already: the run goes on.
Expected<void> InitializeComStep(ScopeGuard& comGuard);

}  // namespace Vexa::Zephronix
