// resolve_probe.exe: a program without a version resource that resolves an install folder
// the way the install does (planned by its check, then prepared, its failures logged by the run's
// LogFailure) and prints what was logged, then the result.
//   resolve_probe PATH
#include <windows.h>

#include <cstdio>
#include <memory>

#include "app/operation_run.h"
#include "core/text.h"
#include "install/install_location.h"
#include "log/printf_sink.h"
#include "log/process_log.h"

using namespace Vexa::Zephronix;

int wmain(int argc, wchar_t** argv) {
    ProcessLog log;
    log.AddSink(std::make_unique<Log::PrintfSink>());
    auto plan = PlanInstallFolder(argc > 1 ? argv[1] : L"");
    CreatedFolders created;
    const auto folder = plan.HasValue() ? PrepareInstallFolder(plan.GetValue(), created, LogFailure) : plan.Errors();
    if (folder.HasError()) {
        std::printf("Result error: %s\n", folder.GetError().message.c_str());
        return 1;
    }
    std::printf("Result: %s\n", WideToUtf8(folder.GetValue().c_str()).c_str());
    return 0;
}
