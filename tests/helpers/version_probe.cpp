// version_probe_<kind>.exe: reads the version resource of its own image as the utility does
// and prints what ReadVersion gave, then what the version report logs.
//   ReadVersion: MAJOR.MINOR.PATCH.BUILD   or   ReadVersion: error "MESSAGE" code CODE
#include <cstdio>
#include <memory>

#include "app/version_report.h"
#include "core/version.h"
#include "log/printf_sink.h"
#include "log/process_log.h"

using namespace Vexa::Zephronix;

int main() {
    ProcessLog log;
    log.AddSink(std::make_unique<Log::PrintfSink>());
    const auto read = ReadVersion();
    if (read.HasValue()) {
        const Resources::Version& version = read.GetValue();
        std::printf("ReadVersion: %u.%u.%u.%u\n", unsigned{version.major}, unsigned{version.minor},
                    unsigned{version.patch}, unsigned{version.build});
    } else {
        std::printf("ReadVersion: error \"%s\" code %lu\n", read.GetError().message.c_str(), read.GetError().code);
    }
    ReportVersion();
    return 0;
}
