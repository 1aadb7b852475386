#include "install/registration_runner.h"

#include <windows.h>

#include <objbase.h>
#include <shellapi.h>

#include "core/unique_handle.h"
#include "log/logger.h"

namespace Vexa::Zephronix {

const std::wstring RegisterArgs = L"/s";
const std::wstring UnregisterArgs = L"/s /u";

std::wstring Regsvr32Parameters(const std::wstring& dllPath, const std::wstring& args) {
    return args + L" \"" + dllPath + L"\"";
}

bool RunRegsvr32(std::wstring dllPath, const std::wstring& args, Bitness, unsigned long timeoutMilliseconds) {
    const std::wstring parameters = Regsvr32Parameters(dllPath, args);

    SHELLEXECUTEINFOW launch = {};
    launch.cbSize = sizeof launch;
    // The process handle is asked for so that the result says whether the DLL accepted the call,
    // not only whether the tool started.
    launch.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI | SEE_MASK_NO_CONSOLE | SEE_MASK_WAITFORINPUTIDLE |
                   SEE_MASK_NOCLOSEPROCESS;
    launch.hwnd = nullptr;
    launch.lpVerb = nullptr;
    launch.lpFile = L"regsvr32";
    launch.lpParameters = parameters.c_str();
    launch.lpDirectory = nullptr;
    launch.nShow = SW_HIDE;

    const BOOL launched = ShellExecuteExW(&launch);
    const UniqueHandle process(launched ? launch.hProcess : nullptr);
    if (!launched || reinterpret_cast<ULONG_PTR>(launch.hInstApp) <= 32 || !process.Valid()) {
        return false;
    }
    if (WaitForSingleObject(process.Get(), timeoutMilliseconds) != WAIT_OBJECT_0) {
        return false;  // still running (left alone) or the wait failed
    }
    DWORD exitCode = 0;
    return GetExitCodeProcess(process.Get(), &exitCode) && exitCode == 0;
}

bool InitializeCom() {
    const HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    if (result == S_FALSE) {
        // Already initialized on this thread: the call still took a count, which is given back
        // at once, so that whoever initialized the thread first keeps it as it was.
        CoUninitialize();
    }
    return result == S_OK;
}

void UninitializeCom() {
    LogFormatted(LogLevel::Info, "Uninitialize COM\n");
    CoUninitialize();
}

void InitializeComStep(ScopeGuard& comGuard) {
    LogFormatted(LogLevel::Info, "Initialize COM\n");
    if (InitializeCom()) {
        ScopeGuard armed(UninitializeCom);
        comGuard.swap(armed);
    } else {
        LogFormatted(LogLevel::Warning, "Failed to initialize COM. Let's keep this between me and you ;)");
    }
}

}  // namespace Vexa::Zephronix
