/*
 * Keeps the record of the utility's runs in the 64-bit registry view under HKEY_LOCAL_MACHINE. A
 * record key, open to SYSTEM and Administrators only, holds lists kept between runs, and its Run
 * subkey holds the run in progress. Journal::Begin clears any earlier Run and writes the
 * operation; the run saves the COM class keys and other machine keys before changing them, adds to
 * lists and calls Commit. A later Find reopens a Run still present, so the caller can check
 * Committed and restore what was saved, and End deletes Run and then any record and vendor keys
 * left empty.
 */
#include "machine/journal.h"

#include "core/bitness.h"
#include "core/key_copy.h"
#include "core/machine_key.h"
#include "core/security_descriptor.h"
#include "core/text.h"
#include "gate/key_security.h"
#include "machine/class_key.h"

namespace Vexa::Zephronix {

namespace fs = std::filesystem;

namespace {

constexpr wchar_t kRecordKey[] = L"SOFTWARE\\Vexa\\ZEPHRONIX";
constexpr wchar_t kRunKey[] = L"SOFTWARE\\Vexa\\ZEPHRONIX\\Run";
constexpr wchar_t kOperation[] = L"Operation";
constexpr wchar_t kCommitted[] = L"Committed";
constexpr wchar_t kSaved[] = L"ClassKeysSaved";
// Owned by Administrators; SYSTEM and Administrators full control, nobody else any access,
// inherited by subkeys.
constexpr wchar_t kAdminOnlyKeySddl[] = L"O:BAD:P(A;CI;KA;;;SY)(A;CI;KA;;;BA)";
// Every record key is opened in the 64-bit view, so x86 and x64 builds of the utility read and
// write the same keys.
constexpr REGSAM kView = KEY_WOW64_64KEY;

// A registry call on the record failed with STATUS.
Error RecordNotWritten(LSTATUS status) {
    return Error("Could not write the record of the run", static_cast<unsigned long>(status));
}

// The subkeys of Run that hold the saved copy of each build's class key.
const wchar_t* CopyName(Bitness bitness) { return bitness == Bitness::X64 ? L"ClassKey64" : L"ClassKey32"; }

// The key at PATH, owned by Administrators with a DACL for SYSTEM and Administrators only: made
// so, or given them when it was there already and others could change it.
Expected<RegistryKey> CreateAdminOnlyKey(const wchar_t* path) {
    const SecurityDescriptor descriptor(kAdminOnlyKeySddl);
    if (!descriptor.Valid()) {
        return RecordNotWritten(static_cast<LSTATUS>(GetLastError()));
    }
    // The descriptor takes effect only when the key is made; for a key that already exists, it is
    // set below.
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, descriptor.Get(), FALSE};
    RegistryKey key;
    DWORD disposition = 0;
    LSTATUS status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                     kView | KEY_ALL_ACCESS, &attributes, key.Receive(), &disposition);
    if (status != ERROR_SUCCESS) {
        return RecordNotWritten(status);
    }
    // An existing key keeps its security unless others can write it; then both owner and DACL are
    // replaced, not merged.
    if (disposition == REG_OPENED_EXISTING_KEY && OthersCanWriteKey(key.Get())) {
        status = RegSetKeySecurity(key.Get(), OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, descriptor.Get());
        if (status != ERROR_SUCCESS) {
            return RecordNotWritten(status);
        }
    }
    return key;
}

LSTATUS WriteList(HKEY key, const wchar_t* name, const std::vector<std::wstring>& entries) {
    std::wstring data;
    for (const std::wstring& entry : entries) {
        data += entry.empty() ? std::wstring(L"\x1") : entry;  // an empty entry would end the list
        data += L'\0';
    }
    // The extra zero ends the list: entries {"a", ""} give a, zero, 0x1, zero, zero, which is 5
    // characters and 10 bytes.
    data += L'\0';
    return RegSetValueExW(key, name, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(data.data()),
                          static_cast<DWORD>(data.size() * sizeof(wchar_t)));
}

std::vector<std::wstring> ReadList(HKEY key, const wchar_t* name) {
    std::vector<std::wstring> entries;
    DWORD type = 0;
    DWORD size = 0;
    LSTATUS status = ERROR_MORE_DATA;
    std::wstring data;
    // The first query gives the size; when the value grows before the read, the read fails with
    // ERROR_MORE_DATA and the size is asked for again.
    while (status == ERROR_MORE_DATA) {
        if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_MULTI_SZ) {
            return entries;
        }
        // Two spare zeros make the scan below end even when the stored data lacks its own
        // terminators.
        data.assign(size / sizeof(wchar_t) + 2, L'\0');
        DWORD got = static_cast<DWORD>(data.size() * sizeof(wchar_t));
        status = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &got);
    }
    if (status != ERROR_SUCCESS) {
        return entries;
    }
    // The scan stops at the first empty string, which is the list's end; an entry that is exactly
    // 0x1 reads back as empty, undoing WriteList.
    for (size_t at = 0; at < data.size() && data[at] != L'\0';) {
        const size_t end = data.find(L'\0', at);
        std::wstring entry = data.substr(at, end - at);
        entries.push_back(entry == L"\x1" ? std::wstring() : entry);
        at = end + 1;
    }
    return entries;
}

// A number written into the record; the failure names the record, with Windows' reason.
Expected<void> WriteNumber(HKEY key, const wchar_t* name, DWORD number) {
    const LSTATUS status =
        RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
    if (status != ERROR_SUCCESS) {
        return RecordNotWritten(status);
    }
    return {};
}

// A missing value, a wrong type or a failed read all give 0, so the markers count only when they
// equal 1.
DWORD ReadNumber(HKEY key, const wchar_t* name) {
    DWORD number = 0;
    DWORD size = sizeof number;
    DWORD type = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&number), &size) != ERROR_SUCCESS ||
        type != REG_DWORD) {
        return 0;
    }
    return number;
}

// Deletes the record's key, and the vendor key above it, when nothing is left in it: a machine
// without the driver keeps nothing of the utility.
void RemoveEmptyKeys() {
    for (const wchar_t* path : {kRecordKey, L"SOFTWARE\\Vexa"}) {
        RegistryKey key;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, kView | KEY_QUERY_VALUE, key.Receive()) != ERROR_SUCCESS) {
            continue;
        }
        DWORD subKeys = 1;
        DWORD values = 1;
        const LSTATUS status = RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr,
                                                &values, nullptr, nullptr, nullptr, nullptr);
        key = RegistryKey();
        // The walk stops at the first key that stays, so the vendor key is not tried while a
        // non-empty record key is there.
        if (status != ERROR_SUCCESS || subKeys != 0 || values != 0 ||
            RegDeleteKeyExW(HKEY_LOCAL_MACHINE, path, kView, 0) != ERROR_SUCCESS) {
            return;
        }
    }
}

}  // namespace

Expected<Journal> Journal::Begin(const std::wstring& operation) {
    auto parent = CreateAdminOnlyKey(kRecordKey);
    if (parent.HasError()) {
        return parent.GetError();
    }
    // A Run left by an earlier run is discarded; a missing one is fine.
    if (const LSTATUS deleted = RegDeleteTreeW(parent.GetValue().Get(), L"Run");
        deleted != ERROR_SUCCESS && deleted != ERROR_FILE_NOT_FOUND) {
        return RecordNotWritten(deleted);
    }
    auto key = CreateAdminOnlyKey(kRunKey);
    if (key.HasError()) {
        return key.GetError();
    }
    // The size counts the terminating zero.
    const LSTATUS status =
        RegSetValueExW(key.GetValue().Get(), kOperation, 0, REG_SZ, reinterpret_cast<const BYTE*>(operation.c_str()),
                       static_cast<DWORD>((operation.size() + 1) * sizeof(wchar_t)));
    if (status != ERROR_SUCCESS) {
        return RecordNotWritten(status);
    }
    return Journal(std::move(key.GetValue()));
}

// Opens only a Run key that already exists; nullopt when there is none or it cannot be opened with
// full access.
std::optional<Journal> Journal::Find() {
    RegistryKey key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRunKey, 0, kView | KEY_ALL_ACCESS, key.Receive()) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return Journal(std::move(key));
}

std::wstring Journal::Operation() const {
    wchar_t text[32] = {};
    // Room for 31 characters (62 of the 64 bytes), so the last slot stays zero; an operation of up
    // to 30 characters fits with its terminator, and a longer one fails with ERROR_MORE_DATA and
    // reads as empty.
    DWORD size = sizeof text - sizeof(wchar_t);
    DWORD type = 0;
    if (RegQueryValueExW(key_.Get(), kOperation, nullptr, &type, reinterpret_cast<BYTE*>(text), &size) !=
            ERROR_SUCCESS ||
        type != REG_SZ) {
        return {};
    }
    return text;
}

// Reads the whole list, appends and writes it all back, so duplicates are kept, and a list that
// cannot be read is replaced by ENTRY alone.
Expected<void> Journal::Add(const wchar_t* list, const std::wstring& entry) {
    std::vector<std::wstring> entries = ReadList(key_.Get(), list);
    entries.push_back(entry);
    if (const LSTATUS status = WriteList(key_.Get(), list, entries); status != ERROR_SUCCESS) {
        return RecordNotWritten(status);
    }
    return {};
}

std::vector<std::wstring> Journal::Read(const wchar_t* list) const { return ReadList(key_.Get(), list); }

Expected<void> Journal::SaveClassKeys() {
    for (const Bitness bitness : {Bitness::X64, Bitness::X86}) {
        // An older copy goes first, so every copy in Run comes from this save.
        RegDeleteTreeW(key_.Get(), CopyName(bitness));
        // An install refuses a class key that is a link or cannot be read before it saves them.
        const OpenedClassKey classKey = OpenClassKey(bitness, KEY_READ);
        if (classKey.finding != ClassKeyFinding::Present) {
            continue;  // none: the restore deletes whatever is there then
        }
        RegistryKey copy;
        LSTATUS status = RegCreateKeyExW(key_.Get(), CopyName(bitness), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                         KEY_ALL_ACCESS, nullptr, copy.Receive(), nullptr);
        if (status == ERROR_SUCCESS) {
            status = RegCopyTreeW(classKey.key.Get(), nullptr, copy.Get());
        }
        if (status != ERROR_SUCCESS) {
            return RecordNotWritten(status);
        }
    }
    // The marker is written only after both copies are whole; without it, RestoreClassKeys does
    // nothing.
    return WriteNumber(key_.Get(), kSaved, 1);
}

Expected<void> Journal::RestoreClassKeys() {
    // The failures of both builds are gathered into this one result, so a failed x64 restore does
    // not stop the x86 one.
    Expected<void> restored;
    if (ReadNumber(key_.Get(), kSaved) != 1) {
        return restored;  // nothing was changed before they were saved
    }
    for (const Bitness bitness : {Bitness::X64, Bitness::X86}) {
        const auto failed = [bitness, &restored](LSTATUS status) {
            restored.Add(Error("Could not restore the class key " + WideToUtf8(ClassKeyName(bitness)),
                               static_cast<unsigned long>(status)));
        };
        // The present class key goes first, so a class key that the run made is removed when no
        // copy was saved.
        if (const Expected<void> removed = RemoveClassKey(bitness); removed.HasError()) {
            failed(static_cast<LSTATUS>(removed.GetError().code));
            continue;
        }
        RegistryKey copy;
        if (RegOpenKeyExW(key_.Get(), CopyName(bitness), 0, KEY_READ, copy.Receive()) != ERROR_SUCCESS) {
            continue;  // there was no class key
        }
        const Expected<RegistryKey> classKey = CreateClassKey(bitness, KEY_ALL_ACCESS);
        const LSTATUS status = classKey.HasError() ? static_cast<LSTATUS>(classKey.GetError().code)
                                                   : RegCopyTreeW(copy.Get(), nullptr, classKey.GetValue().Get());
        if (status != ERROR_SUCCESS) {
            failed(status);
        }
    }
    return restored;
}

// The marker of a saved key: written once its copy is whole.
std::wstring SavedMarker(const wchar_t* slot) { return std::wstring(slot) + L"Saved"; }

Expected<void> Journal::SaveKey(const wchar_t* slot, const wchar_t* path) {
    // An older copy goes first; a key that is missing now still counts as saved, with no copy.
    RegDeleteTreeW(key_.Get(), slot);
    RegistryKey original;
    const LSTATUS opened = OpenMachineKey(path, KEY_READ, original);
    if (opened != ERROR_SUCCESS && opened != ERROR_FILE_NOT_FOUND) {
        return RecordNotWritten(opened);
    }
    if (opened == ERROR_SUCCESS) {
        RegistryKey copy;
        LSTATUS status = RegCreateKeyExW(key_.Get(), slot, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                                         copy.Receive(), nullptr);
        if (status == ERROR_SUCCESS) {
            status = RegCopyTreeW(original.Get(), nullptr, copy.Get());
        }
        if (status != ERROR_SUCCESS) {
            return RecordNotWritten(status);
        }
    }
    // The marker is the slot name plus Saved (Foo gives FooSaved); written with no copy, it makes
    // RestoreKey delete whatever is at PATH and make nothing.
    return WriteNumber(key_.Get(), SavedMarker(slot).c_str(), 1);
}

Expected<void> Journal::RestoreKey(const wchar_t* slot, const wchar_t* path, const wchar_t* last) {
    if (ReadNumber(key_.Get(), SavedMarker(slot).c_str()) != 1) {
        return {};  // never saved, so never changed
    }
    const std::string left = "Could not roll back: HKEY_LOCAL_MACHINE\\" + WideToUtf8(path) + " is left";
    // The key now at PATH is deleted before the copy is looked at, so a key that the run made
    // where none was saved is gone afterwards.
    if (const LSTATUS deleted = DeleteMachineKey(path); deleted != ERROR_SUCCESS) {
        return Error(left, static_cast<unsigned long>(deleted));
    }
    RegistryKey copy;
    if (RegOpenKeyExW(key_.Get(), slot, 0, KEY_READ, copy.Receive()) != ERROR_SUCCESS) {
        return {};  // there was no key
    }
    RegistryKey restored;
    LSTATUS status = CreateMachineKey(path, KEY_ALL_ACCESS, restored);
    if (status == ERROR_SUCCESS) {
        status = CopyKeyContents(copy.Get(), restored.Get(), last);
    }
    if (status != ERROR_SUCCESS) {
        return Error(left, static_cast<unsigned long>(status));
    }
    return {};
}

// Committed reads 1 only after Commit wrote it in this Run; Begin deletes Run, so each run starts
// uncommitted.
Expected<void> Journal::Commit() { return WriteNumber(key_.Get(), kCommitted, 1); }

bool Journal::Committed() const { return ReadNumber(key_.Get(), kCommitted) == 1; }

Expected<void> Journal::End() {
    // The Journal drops its own handle to Run before the tree is deleted, and holds no key
    // afterwards.
    key_ = RegistryKey();
    RegistryKey parent;
    LSTATUS status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRecordKey, 0, kView | KEY_ALL_ACCESS, parent.Receive());
    if (status == ERROR_SUCCESS) {
        status = RegDeleteTreeW(parent.Get(), L"Run");
    }
    parent = RegistryKey();
    // A Run that is already gone counts as removed.
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
        return Error("Could not remove the record of the run", static_cast<unsigned long>(status));
    }
    RemoveEmptyKeys();
    return {};
}

// Kept lists live as values on the record key, above Run, so End and Begin leave them in place.
std::vector<std::wstring> KeptList(const wchar_t* name) {
    RegistryKey key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRecordKey, 0, kView | KEY_READ, key.Receive()) != ERROR_SUCCESS) {
        return {};
    }
    return ReadList(key.Get(), name);
}

Expected<void> SetKeptList(const wchar_t* name, const std::vector<std::wstring>& entries) {
    // An empty list deletes the value instead of writing one, and the keys may then go too.
    if (entries.empty()) {
        RegistryKey key;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRecordKey, 0, kView | KEY_SET_VALUE, key.Receive()) != ERROR_SUCCESS) {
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
    // A non-empty list makes the record key when needed, with its admin-only security.
    const auto key = CreateAdminOnlyKey(kRecordKey);
    if (key.HasError()) {
        return key.GetError();
    }
    if (const LSTATUS status = WriteList(key.GetValue().Get(), name, entries); status != ERROR_SUCCESS) {
        return RecordNotWritten(status);
    }
    return {};
}

std::vector<fs::path> InstalledFolders() {
    const std::vector<std::wstring> entries = KeptList(kInstalledFolders);
    return std::vector<fs::path>(entries.begin(), entries.end());
}

Expected<void> SetInstalledFolders(const std::vector<fs::path>& folders) {
    std::vector<std::wstring> entries;
    for (const fs::path& folder : folders) {
        entries.push_back(folder.wstring());
    }
    return SetKeptList(kInstalledFolders, entries);
}

Expected<void> RecordTrusted() {
    // The record key is checked before Run; when either is missing, the result is success, because
    // nothing below it is left to check.
    for (const wchar_t* path : {kRecordKey, kRunKey}) {
        RegistryKey key;
        const LSTATUS status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, kView | READ_CONTROL, key.Receive());
        if (status == ERROR_FILE_NOT_FOUND) {
            return {};  // and nothing below it either
        }
        // A key that cannot be opened for READ_CONTROL is treated like one that others can write.
        if (status != ERROR_SUCCESS || OthersCanWriteKey(key.Get())) {
            return Error(
                "Users without administrator rights can change the record of the runs, so nothing in it is "
                "acted on: HKEY_LOCAL_MACHINE\\" +
                    WideToUtf8(path),
                0, {}, Severity::Warning);
        }
    }
    return {};
}

Expected<void> DiscardRecord() {
    RegistryKey key;
    // When the record key cannot be opened, only the cleanup of empty keys runs.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRecordKey, 0, kView | KEY_ALL_ACCESS, key.Receive()) == ERROR_SUCCESS) {
        if (const LSTATUS status = RegDeleteTreeW(key.Get(), L"Run");
            status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
            return Error("Could not remove the record of the run", static_cast<unsigned long>(status));
        }
        // Besides Run, only the two kept lists named here are removed; any other value stays and
        // keeps the key.
        for (const wchar_t* list : {kInstalledFolders, kLeftFiles}) {
            if (const LSTATUS deleted = RegDeleteValueW(key.Get(), list);
                deleted != ERROR_SUCCESS && deleted != ERROR_FILE_NOT_FOUND) {
                return Error("Could not remove the record of the run", static_cast<unsigned long>(deleted));
            }
        }
    }
    key = RegistryKey();
    RemoveEmptyKeys();
    return {};
}

}  // namespace Vexa::Zephronix
