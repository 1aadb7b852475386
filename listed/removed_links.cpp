/*
 * Turns the links that a registry step removed into Warning lines in the process log.
 */
#include "listed/removed_links.h"

#include "core/text.h"
#include "log/logger.h"

namespace Vexa::Zephronix {

void LogRemovedLinks(const RemovedLinks& links) {
    // An empty list logs nothing.
    for (const std::wstring& link : links) {
        LogFormatted(LogLevel::Warning, "Removed a registry link, which is not followed: HKEY_LOCAL_MACHINE\\%s\n",
                     WideToUtf8(link).c_str());
    }
}

}  // namespace Vexa::Zephronix
