#include "registration/registration_runner.h"

#include <windows.h>

#include <objbase.h>

#include <string>
#include <utility>
#include <vector>

#include "core/system_folder.h"
#include "core/system_function.h"
#include "core/test_seam.h"
#include "log/logger.h"

namespace Vexa::Zephronix {

const std::wstring RegisterArgs = L"/s";
const std::wstring UnregisterArgs = L"/s /u";

std::wstring Regsvr32Folder(Bitness bitness) {
    return ReportedFolder(bitness == Bitness::X64 ? &GetSystemDirectoryW : &GetSystemWow64DirectoryW);
}

namespace {

// PROC_THREAD_ATTRIBUTE_JOB_LIST (Windows 10): the jobs that a new process belongs to from its start.
constexpr DWORD_PTR kJobListAttribute = 0x0002000D;

// A list of attributes for CreateProcessW, freed with this object.
class ProcThreadAttributes {
public:
    ProcThreadAttributes() = default;
    ProcThreadAttributes(const ProcThreadAttributes&) = delete;
    ProcThreadAttributes& operator=(const ProcThreadAttributes&) = delete;
    ~ProcThreadAttributes() {
        if (initialized_) {
            DeleteProcThreadAttributeList(Get());
        }
    }

    // Room for one attribute.
    bool Initialize() {
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        if (size == 0) {
            return false;
        }
        buffer_.assign(size, 0);
        initialized_ = InitializeProcThreadAttributeList(Get(), 1, 0, &size) != 0;
        return initialized_;
    }
    bool Update(DWORD_PTR attribute, void* value, SIZE_T size) {
        return UpdateProcThreadAttribute(Get(), 0, attribute, value, size, nullptr, nullptr) != 0;
    }
    LPPROC_THREAD_ATTRIBUTE_LIST Get() { return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buffer_.data()); }

private:
    std::vector<unsigned char> buffer_;
    bool initialized_ = false;
};

// How long an ended tool is waited for.
constexpr DWORD kEndWaitMilliseconds = 10 * 1000;

std::wstring ToolIn(const std::wstring& folder) { return folder.empty() ? folder : folder + L"\\regsvr32.exe"; }

std::wstring Regsvr32Parameters(const std::wstring& dllPath, const std::wstring& args) {
    return args + L" \"" + dllPath + L"\"";
}

}  // namespace

std::wstring Regsvr32CommandLine(const std::wstring& toolPath, const std::wstring& dllPath, const std::wstring& args) {
    return L"\"" + toolPath + L"\" " + Regsvr32Parameters(dllPath, args);
}

Regsvr32Run::Regsvr32Run(UniqueHandle job, UniqueHandle process, std::wstring dllPath, unsigned long long deadline)
    : job_(std::move(job)), process_(std::move(process)), dllPath_(std::move(dllPath)), deadline_(deadline) {}

Regsvr32Run::~Regsvr32Run() { End(); }

void Regsvr32Run::End() {
    if (process_.Valid() && WaitForSingleObject(process_.Get(), 0) == WAIT_TIMEOUT) {
        TerminateJobObject(job_.Get(), 1);
        WaitForSingleObject(process_.Get(), kEndWaitMilliseconds);
    }
}

Expected<Regsvr32Run> Regsvr32Run::Start(const std::wstring& dllPath, const std::wstring& args, Bitness bitness,
                                         unsigned long timeoutMilliseconds) {
    const std::wstring folder = Regsvr32Folder(bitness);
    if (folder.empty()) {
        return LastError().With("The system folder cannot be read", dllPath);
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
    // The tool runs in a job object that ends it, and whatever it started, when the job's handle
    // closes: nothing of a run that overran its time-out, or whose caller was killed, keeps running.
    UniqueHandle job(CreateJobObjectW(nullptr, nullptr));
    if (!job.Valid()) {
        return LastError().With("regsvr32 did not start", dllPath);
    }
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job.Get(), JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        return LastError().With("regsvr32 did not start", dllPath);
    }
    // The tool is in the job from the moment it exists: a caller killed while it starts (the
    // start of a 32-bit tool is long) would otherwise leave it outside the job, suspended for good.
    // Where Windows cannot name the job at the start (before Windows 10), it is put in the job
    // before it runs.
    ProcThreadAttributes attributes;
    HANDLE jobs[] = {job.Get()};
    const bool jobAtStart = attributes.Initialize() && attributes.Update(kJobListAttribute, jobs, sizeof jobs);
    STARTUPINFOEXW extended = {};
    extended.StartupInfo = startup;
    extended.StartupInfo.cb = sizeof extended;
    extended.lpAttributeList = jobAtStart ? attributes.Get() : nullptr;
    PROCESS_INFORMATION started = {};
    const DWORD flags = CREATE_NO_WINDOW | CREATE_SUSPENDED | (jobAtStart ? EXTENDED_STARTUPINFO_PRESENT : 0);
    if (!CreateProcessW(tool.c_str(), commandLine.data(), nullptr, nullptr, FALSE, flags, nullptr, folder.c_str(),
                        jobAtStart ? &extended.StartupInfo : &startup, &started)) {
        return LastError().With("regsvr32 did not start", dllPath);
    }
    UniqueHandle process(started.hProcess);
    const UniqueHandle thread(started.hThread);
    ZM_STEP("regsvr32-started");
    if (!jobAtStart && !AssignProcessToJobObject(job.Get(), process.Get())) {
        const Error failed = LastError().With("regsvr32 did not start", dllPath);
        TerminateProcess(process.Get(), 1);
        return failed;
    }
    const unsigned long long deadline = GetTickCount64() + timeoutMilliseconds;
    ResumeThread(thread.Get());
    return Regsvr32Run(std::move(job), std::move(process), dllPath, deadline);
}

Expected<void> Regsvr32Run::Wait() {
    const unsigned long long now = GetTickCount64();
    // A tool that has ended by then is never taken for one that ran past its time-out.
    const DWORD left = now < deadline_ ? static_cast<DWORD>(deadline_ - now) : 0;
    // The exit code, not only the start, says whether the DLL accepted the call.
    switch (WaitForSingleObject(process_.Get(), left)) {
        case WAIT_OBJECT_0:
            break;
        case WAIT_TIMEOUT:
            // Ended with everything it started, and waited for, before the caller decides what
            // to do next.
            End();
            return Error("regsvr32 ran past its time-out and was ended", WAIT_TIMEOUT, dllPath_);
        default:
            return LastError().With("regsvr32 could not be waited for", dllPath_);
    }
    DWORD exitCode = 0;
    if (!GetExitCodeProcess(process_.Get(), &exitCode)) {
        return LastError().With("regsvr32's exit code cannot be read", dllPath_);
    }
    if (exitCode != 0) {
        // regsvr32's own code, not one of Windows' errors: no text of Windows' fits it.
        return Error("regsvr32 ended with " + std::to_string(exitCode), 0, dllPath_);
    }
    return {};
}

std::vector<Expected<Regsvr32Run>> StartRegsvr32Runs(const std::vector<std::pair<std::wstring, Bitness>>& dlls,
                                                     const std::wstring& args) {
    std::vector<Expected<Regsvr32Run>> runs;
    for (const auto& [path, bitness] : dlls) {
        runs.push_back(Regsvr32Run::Start(path, args, bitness, Regsvr32TimeoutMilliseconds()));
    }
    if (!runs.empty()) {
        ZM_STEP("regsvr32-running");
    }
    return runs;
}

Expected<void> Ended(Expected<Regsvr32Run>& run) {
    return run.HasValue() ? run.GetValue().Wait() : Expected<void>(run.Errors());
}

namespace {

// ole32 is loaded by install and uninstall only, which initialize COM; --verify and --status
// never load it.
void CallCoUninitialize() {
    static const auto uninitialize = SystemFunction<decltype(&CoUninitialize)>(L"ole32.dll", "CoUninitialize");
    if (uninitialize != nullptr) {
        uninitialize();
    }
}

Expected<void> InitializeCom() {
    static const auto initialize = SystemFunction<decltype(&CoInitializeEx)>(L"ole32.dll", "CoInitializeEx");
    if (initialize == nullptr) {
        return LastError().With("CoInitializeEx");
    }
    const HRESULT result = initialize(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    if (result == S_FALSE) {
        // Already initialized on this thread: the call still took a count, which is given back
        // at once, so that whoever initialized the thread first keeps it as it was.
        CallCoUninitialize();
    }
    if (result == S_OK) {
        return {};
    }
    return Error("CoInitializeEx", FAILED(result) ? static_cast<unsigned long>(result) : 0);
}

void UninitializeCom() {
    LogFormatted(LogLevel::Info, "Uninitialize COM\n");
    CallCoUninitialize();
}

}  // namespace

Expected<void> InitializeComStep(ScopeGuard& comGuard) {
    LogFormatted(LogLevel::Info, "Initialize COM\n");
    const Expected<void> initialized = InitializeCom();
    if (initialized.HasError()) {
        return initialized.GetError().Restated("Failed to initialize COM. Let's keep this between me and you ;)",
                                               Severity::Warning);
    }
    ScopeGuard armed(UninitializeCom);
    comGuard.swap(armed);
    return {};
}

}  // namespace Vexa::Zephronix
