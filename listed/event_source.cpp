#include "listed/event_source.h"

#include <windows.h>

#include <string>

#include "core/machine_key.h"
#include "core/text.h"
#include "listed/removed_links.h"
#include "shared_with_driver/unique_resource.h"

namespace Vexa::Zephronix {

Expected<void> RegisterEventSourceKey(const std::filesystem::path& messageFile) {
    RegistryKey key;
    RemovedLinks links;
    LSTATUS status = CreateMachineKey(kEventSourceKey, KEY_ALL_ACCESS, key, links);
    LogRemovedLinks(links);
    const std::wstring file = messageFile.wstring();
    if (status == ERROR_SUCCESS) {
        status = RegSetValueExW(key.Get(), L"EventMessageFile", 0, REG_EXPAND_SZ,
                                reinterpret_cast<const BYTE*>(file.c_str()),
                                static_cast<DWORD>((file.size() + 1) * sizeof(wchar_t)));
    }
    if (status == ERROR_SUCCESS) {
        const DWORD types = EVENTLOG_ERROR_TYPE | EVENTLOG_WARNING_TYPE | EVENTLOG_INFORMATION_TYPE;
        status = RegSetValueExW(key.Get(), L"TypesSupported", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&types),
                                sizeof types);
    }
    if (status != ERROR_SUCCESS) {
        return Error("Could not register the event source HKEY_LOCAL_MACHINE\\" + WideToUtf8(kEventSourceKey),
                     static_cast<unsigned long>(status));
    }
    return {};
}

}  // namespace Vexa::Zephronix
