#include "record/run_record.h"

#include <functional>

#include "core/bitness.h"
#include "core/key_copy.h"
#include "core/key_take_back.h"
#include "core/machine_key.h"
#include "core/registry_link.h"
#include "core/registry_value.h"
#include "core/security_descriptor.h"
#include "core/text.h"
#include "gate/key_security.h"
#include "listed/removed_links.h"
#include "registration/class_key.h"

namespace Vexa::Zephronix {

namespace fs = std::filesystem;

namespace {

// The vendor's key is opened as it is: only administrators can make or replace it. Another product
// of the vendor may let users make keys below it, so the record's keys there are opened without
// following a registry link.
constexpr wchar_t kVendorKey[] = L"SOFTWARE\\Vexa";
constexpr wchar_t kRecordName[] = L"ZEPHRONIX";
constexpr wchar_t kRunName[] = L"Run";
constexpr wchar_t kRecordKey[] = L"SOFTWARE\\Vexa\\ZEPHRONIX";
constexpr wchar_t kRunKey[] = L"SOFTWARE\\Vexa\\ZEPHRONIX\\Run";
constexpr wchar_t kOperation[] = L"Operation";
constexpr wchar_t kCommitted[] = L"Committed";
constexpr wchar_t kSaved[] = L"ClassKeysSaved";

// A registry call on the record failed with STATUS.
Error RecordNotWritten(LSTATUS status) {
    return Error("Could not write the record of the run", static_cast<unsigned long>(status));
}

const wchar_t* CopyName(Bitness bitness) { return bitness == Bitness::X64 ? L"ClassKey64" : L"ClassKey32"; }

// The vendor's key, made when CREATE and it is missing.
LSTATUS OpenVendorKey(bool create, RegistryKey& key) {
    if (create) {
        return RegCreateKeyExW(HKEY_LOCAL_MACHINE, kVendorKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                               kMachineView | KEY_READ | KEY_CREATE_SUB_KEY, nullptr, key.Receive(), nullptr);
    }
    return RegOpenKeyExW(HKEY_LOCAL_MACHINE, kVendorKey, 0, kMachineView | KEY_READ, key.Receive());
}

// The record's key opened with ACCESS; a link there reads as missing.
LSTATUS OpenRecordKey(REGSAM access, RegistryKey& key) {
    RegistryKey vendor;
    const LSTATUS status = OpenVendorKey(false, vendor);
    return status != ERROR_SUCCESS ? status : OpenKeyNoLink(vendor.Get(), kRecordName, access, key);
}

// The key NAME below PARENT (whose path is PARENT_PATH), owned by Administrators with a DACL for
// SYSTEM and Administrators only: made so, or given them when it was there already and others
// could change it, or taken back when it locks administrators out. A link there is removed first.
Expected<RegistryKey> CreateAdminOnlyKey(HKEY parent, const wchar_t* name, const wchar_t* parentPath) {
    const SecurityDescriptor descriptor(kAdminOnlyKeySddl);
    if (!descriptor.Valid()) {
        return RecordNotWritten(static_cast<LSTATUS>(GetLastError()));
    }
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, descriptor.Get(), FALSE};
    RegistryKey key;
    DWORD disposition = 0;
    RemovedLinks links;
    const auto create = [&] {
        return CreateKeyNoLink(parent, name, KEY_ALL_ACCESS, &attributes, key, &disposition, parentPath, links);
    };
    LSTATUS status = create();
    if (status == ERROR_ACCESS_DENIED) {
        status = TakeBackKey(parent, name);
        if (status == ERROR_SUCCESS) {
            status = create();
        }
    }
    LogRemovedLinks(links);
    if (status != ERROR_SUCCESS) {
        return RecordNotWritten(status);
    }
    if (disposition == REG_OPENED_EXISTING_KEY && OthersCanWriteKey(key.Get())) {
        status = RegSetKeySecurity(key.Get(), OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, descriptor.Get());
        if (status != ERROR_SUCCESS) {
            return RecordNotWritten(status);
        }
    }
    return key;
}

// Deletes NAME below the run's or the record's key KEY (whose path is PATH) with everything below
// it, each link there as a link.
LSTATUS DeleteBelow(HKEY key, const wchar_t* name, const wchar_t* path) {
    RemovedLinks links;
    const LSTATUS status = DeleteKeyNoLink(key, name, path, links);
    LogRemovedLinks(links);
    return status;
}

// A number written into the record; the failure names the record, with Windows' reason.
Expected<void> WriteRecordNumber(HKEY key, const wchar_t* name, DWORD number) {
    if (const LSTATUS status = WriteNumber(key, name, number); status != ERROR_SUCCESS) {
        return RecordNotWritten(status);
    }
    return {};
}

// Whether the record's flag NAME is set.
bool FlagSet(HKEY key, const wchar_t* name) { return ReadNumber(key, name) == 1u; }

// A list of the record; empty when it is missing or not a list.
std::vector<std::wstring> ListOf(HKEY key, const wchar_t* name) {
    return ReadList(key, name).value_or(std::vector<std::wstring>());
}

// Where a key that the record saves lives on the machine: how it is read to be saved, deleted and
// made anew to be put back.
struct KeyHome {
    // Opens it for reading; ERROR_FILE_NOT_FOUND when there is none to save.
    std::function<LSTATUS(RegistryKey&)> open;
    // Deletes it; ERROR_SUCCESS also when it was not there.
    std::function<LSTATUS()> remove;
    // Opens it with every right, making it when it is missing.
    std::function<LSTATUS(RegistryKey&)> create;
    // The value put back after all the others (null: none).
    const wchar_t* last = nullptr;
};

// Copies HOME's key, as it is, into the run's key RUN under SLOT, in place of what the slot held;
// the slot stays empty when there is no key.
LSTATUS SaveKeyCopy(HKEY run, const wchar_t* slot, const KeyHome& home) {
    DeleteBelow(run, slot, kRunKey);
    RegistryKey original;
    const LSTATUS opened = home.open(original);
    if (opened != ERROR_SUCCESS) {
        return opened == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : opened;
    }
    RegistryKey copy;
    LSTATUS status = RegCreateKeyExW(run, slot, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                                     copy.Receive(), nullptr);
    if (status == ERROR_SUCCESS) {
        status = RegCopyTreeW(original.Get(), nullptr, copy.Get());
    }
    return status;
}

// Puts HOME's key back exactly as SLOT of the run's key RUN holds it: deleted, then made anew from
// the copy when there was a key.
LSTATUS RestoreKeyCopy(HKEY run, const wchar_t* slot, const KeyHome& home) {
    if (const LSTATUS removed = home.remove(); removed != ERROR_SUCCESS) {
        return removed;
    }
    RegistryKey copy;
    if (RegOpenKeyExW(run, slot, 0, KEY_READ, copy.Receive()) != ERROR_SUCCESS) {
        return ERROR_SUCCESS;  // there was no key
    }
    RegistryKey restored;
    LSTATUS status = home.create(restored);
    if (status == ERROR_SUCCESS) {
        status = CopyKeyContents(copy.Get(), restored.Get(), home.last);
    }
    return status;
}

// The class key of one build, as the record saves it: one that is a link or cannot be read is none
// (an install refuses either before it saves them).
KeyHome ClassKeyHome(Bitness bitness) {
    return KeyHome{
        [bitness](RegistryKey& key) {
            OpenedClassKey opened = OpenClassKey(bitness, KEY_READ);
            if (opened.finding != ClassKeyFinding::Present) {
                return static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND);  // the restore deletes whatever is there then
            }
            key = std::move(opened.key);
            return static_cast<LSTATUS>(ERROR_SUCCESS);
        },
        [bitness] {
            const Expected<void> removed = RemoveClassKey(bitness);
            return removed.HasError() ? static_cast<LSTATUS>(removed.GetError().code) : ERROR_SUCCESS;
        },
        [bitness](RegistryKey& key) {
            Expected<RegistryKey> created = CreateClassKey(bitness, KEY_ALL_ACCESS);
            if (created.HasError()) {
                return static_cast<LSTATUS>(created.GetError().code);
            }
            key = std::move(created.GetValue());
            return static_cast<LSTATUS>(ERROR_SUCCESS);
        },
    };
}

// A key of HKEY_LOCAL_MACHINE at PATH, its value LAST put back last; a link there is no key, and goes
// as a link.
KeyHome MachineKeyHome(const wchar_t* path, const wchar_t* last) {
    return KeyHome{
        [path](RegistryKey& key) { return OpenMachineKey(path, KEY_READ, key); },
        [path] {
            RemovedLinks links;
            const LSTATUS status = DeleteMachineKey(path, links);
            LogRemovedLinks(links);
            return status;
        },
        [path](RegistryKey& key) {
            RemovedLinks links;
            const LSTATUS status = CreateMachineKey(path, KEY_ALL_ACCESS, key, links);
            LogRemovedLinks(links);
            return status;
        },
        last,
    };
}

// Deletes the key open as KEY (with KEY_QUERY_VALUE and DELETE) when nothing is in it; whether it
// went.
bool DeleteIfEmpty(HKEY key) {
    DWORD subKeys = 1;
    DWORD values = 1;
    return RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr, nullptr,
                            nullptr, nullptr) == ERROR_SUCCESS &&
           subKeys == 0 && values == 0 && DeleteOpenKey(key) == ERROR_SUCCESS;
}

// Deletes the record's key, and the vendor key above it, when nothing is left in it: a machine
// without the driver keeps nothing of the utility. A link at either is not removed here.
void RemoveEmptyKeys() {
    constexpr REGSAM kAccess = KEY_QUERY_VALUE | DELETE;
    RegistryKey software;
    RegistryKey vendor;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE", 0, kMachineView | KEY_READ, software.Receive()) !=
            ERROR_SUCCESS ||
        OpenKeyNoLink(software.Get(), L"Vexa", kAccess, vendor) != ERROR_SUCCESS) {
        return;
    }
    RegistryKey record;
    const LSTATUS opened = OpenKeyNoLink(vendor.Get(), kRecordName, kAccess, record);
    if ((opened == ERROR_SUCCESS && DeleteIfEmpty(record.Get())) || opened == ERROR_FILE_NOT_FOUND) {
        record = RegistryKey();
        DeleteIfEmpty(vendor.Get());
    }
}

}  // namespace

Expected<RunRecord> RunRecord::Begin(const std::wstring& operation) {
    RegistryKey vendor;
    if (const LSTATUS status = OpenVendorKey(true, vendor); status != ERROR_SUCCESS) {
        return RecordNotWritten(status);
    }
    auto parent = CreateAdminOnlyKey(vendor.Get(), kRecordName, kVendorKey);
    if (auto failed = PassOn(parent)) return *failed;
    if (const LSTATUS deleted = DeleteBelow(parent.GetValue().Get(), kRunName, kRecordKey); deleted != ERROR_SUCCESS) {
        return RecordNotWritten(deleted);
    }
    auto key = CreateAdminOnlyKey(parent.GetValue().Get(), kRunName, kRecordKey);
    if (auto failed = PassOn(key)) return *failed;
    if (const LSTATUS status = WriteText(key.GetValue().Get(), kOperation, operation); status != ERROR_SUCCESS) {
        return RecordNotWritten(status);
    }
    return RunRecord(std::move(key.GetValue()));
}

std::optional<RunRecord> RunRecord::Find() {
    RegistryKey record;
    RegistryKey key;
    if (OpenRecordKey(KEY_READ, record) != ERROR_SUCCESS ||
        OpenKeyNoLink(record.Get(), kRunName, KEY_ALL_ACCESS, key) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return RunRecord(std::move(key));
}

std::wstring RunRecord::Operation() const { return ReadText(key_.Get(), kOperation).value_or(std::wstring()); }

// Adds ADDED to the end of LIST, in one registry call.
Expected<void> AddToList(HKEY key, const wchar_t* list, const std::vector<std::wstring>& added) {
    std::vector<std::wstring> entries = ListOf(key, list);
    entries.insert(entries.end(), added.begin(), added.end());
    if (const LSTATUS status = WriteList(key, list, entries); status != ERROR_SUCCESS) {
        return RecordNotWritten(status);
    }
    return {};
}

Expected<void> RunRecord::Add(const wchar_t* list, const std::wstring& entry) {
    return AddToList(key_.Get(), list, {entry});
}

std::vector<std::wstring> RunRecord::Read(const wchar_t* list) const { return ListOf(key_.Get(), list); }

Expected<void> RunRecord::AddSwitch(const Switch& added) {
    return AddToList(key_.Get(), kSwitched, {added.target, added.rollBack});
}

std::vector<RunRecord::Switch> RunRecord::Switches() const {
    const std::vector<std::wstring> entries = Read(kSwitched);
    std::vector<Switch> switches;
    for (size_t i = 1; i < entries.size(); i += 2) {
        switches.push_back(Switch{entries[i - 1], entries[i]});
    }
    return switches;
}

Expected<void> RunRecord::SaveClassKeys() {
    for (const Bitness bitness : {Bitness::X64, Bitness::X86}) {
        if (const LSTATUS status = SaveKeyCopy(key_.Get(), CopyName(bitness), ClassKeyHome(bitness));
            status != ERROR_SUCCESS) {
            return RecordNotWritten(status);
        }
    }
    return WriteRecordNumber(key_.Get(), kSaved, 1);
}

Expected<void> RunRecord::RestoreClassKeys() {
    Expected<void> restored;
    if (!FlagSet(key_.Get(), kSaved)) {
        return restored;  // nothing was changed before they were saved
    }
    for (const Bitness bitness : {Bitness::X64, Bitness::X86}) {
        if (const LSTATUS status = RestoreKeyCopy(key_.Get(), CopyName(bitness), ClassKeyHome(bitness));
            status != ERROR_SUCCESS) {
            restored.Add(Error("Could not restore the class key " + WideToUtf8(ClassKeyName(bitness)),
                               static_cast<unsigned long>(status)));
        }
    }
    return restored;
}

// The marker of a saved key: written once its copy is whole.
std::wstring SavedMarker(const wchar_t* slot) { return std::wstring(slot) + L"Saved"; }

Expected<void> RunRecord::SaveKey(const wchar_t* slot, const wchar_t* path) {
    if (const LSTATUS status = SaveKeyCopy(key_.Get(), slot, MachineKeyHome(path, nullptr)); status != ERROR_SUCCESS) {
        return RecordNotWritten(status);
    }
    return WriteRecordNumber(key_.Get(), SavedMarker(slot).c_str(), 1);
}

Expected<void> RunRecord::RestoreKey(const wchar_t* slot, const wchar_t* path, const wchar_t* last) {
    if (!FlagSet(key_.Get(), SavedMarker(slot).c_str())) {
        return {};  // never saved, so never changed
    }
    if (const LSTATUS status = RestoreKeyCopy(key_.Get(), slot, MachineKeyHome(path, last)); status != ERROR_SUCCESS) {
        return Error("Could not roll back: HKEY_LOCAL_MACHINE\\" + WideToUtf8(path) + " is left",
                     static_cast<unsigned long>(status));
    }
    return {};
}

Expected<void> RunRecord::Commit() { return WriteRecordNumber(key_.Get(), kCommitted, 1); }

bool RunRecord::Committed() const { return FlagSet(key_.Get(), kCommitted); }

Expected<void> RunRecord::End() {
    key_ = RegistryKey();
    RegistryKey parent;
    LSTATUS status = OpenRecordKey(KEY_READ, parent);
    if (status == ERROR_SUCCESS) {
        status = DeleteBelow(parent.Get(), kRunName, kRecordKey);
    }
    parent = RegistryKey();
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
        return Error("Could not remove the record of the run", static_cast<unsigned long>(status));
    }
    RemoveEmptyKeys();
    return {};
}

std::vector<std::wstring> LastingList(const wchar_t* name) {
    RegistryKey key;
    if (OpenRecordKey(KEY_READ, key) != ERROR_SUCCESS) {
        return {};
    }
    return ListOf(key.Get(), name);
}

Expected<void> SetLastingList(const wchar_t* name, const std::vector<std::wstring>& entries) {
    if (entries.empty()) {
        RegistryKey key;
        if (OpenRecordKey(KEY_SET_VALUE, key) != ERROR_SUCCESS) {
            return {};  // no record: no list either
        }
        if (const LSTATUS status = RegDeleteValueW(key.Get(), name);
            status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
            return RecordNotWritten(status);
        }
        key = RegistryKey();
        RemoveEmptyKeys();
        return {};
    }
    RegistryKey vendor;
    if (const LSTATUS status = OpenVendorKey(true, vendor); status != ERROR_SUCCESS) {
        return RecordNotWritten(status);
    }
    const auto key = CreateAdminOnlyKey(vendor.Get(), kRecordName, kVendorKey);
    if (auto failed = PassOn(key)) return *failed;
    if (const LSTATUS status = WriteList(key.GetValue().Get(), name, entries); status != ERROR_SUCCESS) {
        return RecordNotWritten(status);
    }
    return {};
}

std::vector<fs::path> InstalledFolders() {
    const std::vector<std::wstring> entries = LastingList(kInstalledFolders);
    return std::vector<fs::path>(entries.begin(), entries.end());
}

Expected<void> SetInstalledFolders(const std::vector<fs::path>& folders) {
    std::vector<std::wstring> entries;
    for (const fs::path& folder : folders) {
        entries.push_back(folder.wstring());
    }
    return SetLastingList(kInstalledFolders, entries);
}

Expected<void> RecordTrusted() {
    const auto untrusted = [](const wchar_t* path) {
        return Error(
            "Users without administrator rights can change the record of the runs, so nothing in it is acted on: "
            "HKEY_LOCAL_MACHINE\\" +
                WideToUtf8(path),
            0, {}, Severity::Warning);
    };
    RegistryKey vendor;
    RegistryKey record;
    LSTATUS status = OpenVendorKey(false, vendor);
    if (status == ERROR_SUCCESS) {
        status = OpenKeyNoLink(vendor.Get(), kRecordName, READ_CONTROL, record);
    }
    if (status == ERROR_FILE_NOT_FOUND) {
        return {};  // nothing (a link is none), and nothing below it either
    }
    if (status != ERROR_SUCCESS || OthersCanWriteKey(record.Get())) {
        return untrusted(kRecordKey);
    }
    RegistryKey run;
    status = OpenKeyNoLink(record.Get(), kRunName, READ_CONTROL, run);
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
        return untrusted(kRunKey);
    }
    if (status == ERROR_SUCCESS && OthersCanWriteKey(run.Get())) {
        return untrusted(kRunKey);
    }
    return {};
}

Expected<std::vector<std::wstring>> DiscardRecord() {
    RegistryKey vendor;
    LSTATUS status = OpenVendorKey(false, vendor);
    if (status == ERROR_FILE_NOT_FOUND) {
        return std::vector<std::wstring>();
    }
    std::vector<std::wstring> folders;
    if (status == ERROR_SUCCESS) {
        // Taken back first when administrators may not read it, so that its list can be named.
        RegistryKey record;
        LSTATUS opened = OpenKeyNoLink(vendor.Get(), kRecordName, KEY_QUERY_VALUE, record);
        if (opened == ERROR_ACCESS_DENIED && TakeBackKey(vendor.Get(), kRecordName) == ERROR_SUCCESS) {
            opened = OpenKeyNoLink(vendor.Get(), kRecordName, KEY_QUERY_VALUE, record);
        }
        if (opened == ERROR_SUCCESS) {
            folders = ListOf(record.Get(), kInstalledFolders);
        }
        record = RegistryKey();
        status = DeleteBelow(vendor.Get(), kRecordName, kVendorKey);
    }
    vendor = RegistryKey();
    if (status != ERROR_SUCCESS) {
        return Error("Could not remove the record of the run", static_cast<unsigned long>(status));
    }
    RemoveEmptyKeys();
    return folders;
}

}  // namespace Vexa::Zephronix
