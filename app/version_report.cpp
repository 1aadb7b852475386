/*
 * Logs the version as major.minor.patch and a blank line, never the build number, and nothing when
 * it cannot be read.
 */
#include "app/version_report.h"

#include "core/version.h"
#include "log/logger.h"

namespace Vexa::Zephronix {

void ReportVersion() {
    const auto read = ReadVersion();
    if (read.HasError()) {
        return;
    }
    const Resources::Version& version = read.GetValue();
    // Each 16-bit part is widened to unsigned so that it matches %u.
    LogFormatted(LogLevel::Info, "v%u.%u.%u\n", unsigned{version.major}, unsigned{version.minor},
                 unsigned{version.patch});
    LogFormatted(LogLevel::Info, "\n");
}

}  // namespace Vexa::Zephronix
