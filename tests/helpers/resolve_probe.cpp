// resolve_probe.exe: a program without a version resource that resolves an install folder
// the way the install does and prints what was logged, then the result.
//   resolve_probe PATH
#include <windows.h>

#include <cstdio>
#include <memory>

#include "core/text.h"
#include "install/install_location.h"
#include "log/logger.h"
#include "log/printf_sink.h"

using namespace Vexa::Zephronix;

int wmain(int argc, wchar_t** argv) {
    ProcessLogger() = std::make_unique<Logger>();
    ProcessLogger()->AddSink(std::make_unique<Log::PrintfSink>());
    auto folder = ResolveInstallFolder(argc > 1 ? argv[1] : L"");
    if (folder.HasError()) {
        std::printf("Result error: %s\n", folder.GetError().message.c_str());
        return 1;
    }
    std::printf("Result: %s\n", WideToUtf8(folder.GetValue().c_str()).c_str());
    return 0;
}
