#include "machine/registration_runner.h"

#include <windows.h>

#include <objbase.h>

#include "core/unique_handle.h"
#include "log/logger.h"

namespace Vexa::Zephronix {

const std::wstring RegisterArgs = L"/s";
const std::wstring UnregisterArgs = L"/s /u";

namespace {

// The system folder whose tools handle DLLs of BITNESS; empty when it cannot be read.
std::wstring SystemFolder(Bitness bitness) {
    using FolderReader = UINT(WINAPI*)(LPWSTR, UINT);
    const FolderReader read = bitness == Bitness::X64 ? &GetSystemDirectoryW : &GetSystemWow64DirectoryW;
    // Asked with no buffer, the call gives the size that the folder needs, its null included.
    const UINT size = read(nullptr, 0);
    if (size == 0) {
        return {};
    }
    std::wstring folder(size, L'\0');
    const UINT length = read(folder.data(), size);
    if (length == 0 || length >= size) {
        return {};
    }
    folder.resize(length);
    return folder;
}

// How long an ended tool is waited for.
constexpr DWORD kEndWaitMilliseconds = 10 * 1000;

std::wstring ToolIn(const std::wstring& folder) { return folder.empty() ? folder : folder + L"\\regsvr32.exe"; }

}  // namespace

std::wstring Regsvr32Parameters(const std::wstring& dllPath, const std::wstring& args) {
    return args + L" \"" + dllPath + L"\"";
}

std::wstring Regsvr32CommandLine(const std::wstring& toolPath, const std::wstring& dllPath, const std::wstring& args) {
    return L"\"" + toolPath + L"\" " + Regsvr32Parameters(dllPath, args);
}

std::wstring Regsvr32Path(Bitness bitness) { return ToolIn(SystemFolder(bitness)); }

bool RunRegsvr32(std::wstring dllPath, const std::wstring& args, Bitness bitness, unsigned long timeoutMilliseconds) {
    const std::wstring folder = SystemFolder(bitness);
    if (folder.empty()) {
        return false;
    }
    const std::wstring tool = ToolIn(folder);
    std::wstring commandLine = Regsvr32CommandLine(tool, dllPath, args);

    // regsvr32 is a GUI program: it is told to show no window; CREATE_NO_WINDOW keeps a console
    // from being made should a system's tool be a console program. It inherits no handles and
    // runs in its own folder, so that nothing of the caller's folder is searched.
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    // The tool runs in a job object that ends it, and whatever it started (the 32-bit tool it
    // starts for a 32-bit DLL), when the job's handle closes: nothing of a run that overran its
    // time-out keeps running after the caller has moved on.
    const UniqueHandle job(CreateJobObjectW(nullptr, nullptr));
    if (!job.Valid()) {
        return false;
    }
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job.Get(), JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        return false;
    }
    PROCESS_INFORMATION started = {};
    if (!CreateProcessW(tool.c_str(), commandLine.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW | CREATE_SUSPENDED,
                        nullptr, folder.c_str(), &startup, &started)) {
        return false;
    }
    const UniqueHandle process(started.hProcess);
    const UniqueHandle thread(started.hThread);
    if (!AssignProcessToJobObject(job.Get(), process.Get())) {
        TerminateProcess(process.Get(), 1);
        return false;
    }
    ResumeThread(thread.Get());
    // The exit code, not only the start, says whether the DLL accepted the call.
    if (WaitForSingleObject(process.Get(), timeoutMilliseconds) != WAIT_OBJECT_0) {
        // Still running: ended with everything it started, and waited for, before the caller
        // decides what to do next.
        TerminateJobObject(job.Get(), 1);
        WaitForSingleObject(process.Get(), kEndWaitMilliseconds);
        return false;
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

bool InitializeComStep() {
    LogFormatted(LogLevel::Info, "Initialize COM\n");
    if (InitializeCom()) {
        return true;
    }
    LogFormatted(LogLevel::Warning, "Failed to initialize COM. Let's keep this between me and you ;)");
    return false;
}

}  // namespace Vexa::Zephronix
