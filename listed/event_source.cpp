/*
 * Writes the event source's key under the Application log. It creates the key, logs any registry
 * links that creating it removed, then sets the message file and the supported event types,
 * stopping at the first step that fails.
 */
#include "listed/event_source.h"

#include <windows.h>

#include <string>

#include "core/machine_key.h"
#include "core/registry_value.h"
#include "core/text.h"
#include "listed/removed_links.h"
#include "shared_with_driver/unique_resource.h"

namespace Vexa::Zephronix {

Expected<void> RegisterEventSourceKey(const std::filesystem::path& messageFile) {
    RegistryKey key;
    RemovedLinks links;
    LSTATUS status = CreateMachineKey(kEventSourceKey, KEY_ALL_ACCESS, key, links);
    LogRemovedLinks(links);
    if (status == ERROR_SUCCESS) {
        status = WriteText(key.Get(), L"EventMessageFile", ExpandableText{messageFile.wstring()});
    }
    if (status == ERROR_SUCCESS) {
        // The source is declared to report error, warning and information events.
        status = WriteNumber(key.Get(), L"TypesSupported",
                             EVENTLOG_ERROR_TYPE | EVENTLOG_WARNING_TYPE | EVENTLOG_INFORMATION_TYPE);
    }
    // Each step runs only after a success, so status holds the first failure.
    if (status != ERROR_SUCCESS) {
        return Error("Could not register the event source HKEY_LOCAL_MACHINE\\" + WideToUtf8(kEventSourceKey),
                     static_cast<unsigned long>(status));
    }
    return {};
}

}  // namespace Vexa::Zephronix
