#include "record/product_keys.h"

#include <string>

#include "core/machine_key.h"
#include "core/text.h"
#include "listed/event_source.h"
#include "listed/removed_links.h"
#include "listed/uninstall_entry.h"
#include "log/logger.h"
#include "shared_with_driver/unique_resource.h"

namespace Vexa::Zephronix {

namespace {

// Each key with the name under which the record keeps its copy, the words of the log lines and the
// value that a restore writes last (see RestoreKey).
struct ProductKey {
    const wchar_t* slot;
    const wchar_t* path;
    const char* shown;
    const wchar_t* last;
};

constexpr ProductKey kEntry = {L"UninstallEntry", kUninstallEntryKey, "the Apps & features entry", kEntryListedBy};
constexpr ProductKey kSource = {L"EventSource", kEventSourceKey, "the event source", nullptr};
constexpr ProductKey kProductKeys[] = {kEntry, kSource};

// Deletes KEY, logging it when it was there. The Error names what is left.
Expected<void> RemoveProductKey(const ProductKey& key) {
    const std::string shown = "HKEY_LOCAL_MACHINE\\" + WideToUtf8(key.path);
    // A link there reads as no key, and goes as a link.
    RegistryKey there;
    const bool present = OpenMachineKey(key.path, KEY_READ, there) != ERROR_FILE_NOT_FOUND;
    there = RegistryKey();
    RemovedLinks links;
    const LSTATUS status = DeleteMachineKey(key.path, links);
    LogRemovedLinks(links);
    if (status != ERROR_SUCCESS) {
        return Error(std::string("Unable to remove ") + key.shown + ": " + shown, static_cast<unsigned long>(status));
    }
    if (!present) {
        return {};
    }
    LogFormatted(LogLevel::Info, "Removed %s: %s\n", key.shown, shown.c_str());
    return {};
}

}  // namespace

Expected<void> SaveProductKeys(RunRecord& record) {
    for (const ProductKey& key : kProductKeys) {
        if (auto failed = PassOn(record.SaveKey(key.slot, key.path))) return *failed;
    }
    return {};
}

Expected<void> RestoreProductKeys(RunRecord& record) {
    Expected<void> restored;
    for (const ProductKey& key : kProductKeys) {
        restored.Add(record.RestoreKey(key.slot, key.path, key.last));
    }
    return restored;
}

Expected<void> RemoveUninstallEntryKey() { return RemoveProductKey(kEntry); }

Expected<void> RemoveEventSourceWithoutEntry() {
    RegistryKey entry;
    if (OpenMachineKey(kUninstallEntryKey, KEY_READ, entry) != ERROR_FILE_NOT_FOUND) {
        return {};  // the source stays with the entry of the copy that carries its texts
    }
    return RemoveProductKey(kSource);
}

}  // namespace Vexa::Zephronix
