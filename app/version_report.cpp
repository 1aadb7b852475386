#include "app/version_report.h"

#include "core/version.h"
#include "log/logger.h"

namespace Vexa::Zephronix {

void ReportVersion() {
    ReadVersion().OnValue([](const Resources::Version& version) {
        LogFormatted(LogLevel::Info, "v%u.%u.%u\n", unsigned{version.major}, unsigned{version.minor},
                     unsigned{version.patch});
        LogFormatted(LogLevel::Info, "\n");
    });
}

}  // namespace Vexa::Zephronix
