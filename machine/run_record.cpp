/*
 * Keeps, in the machine's 64-bit registry view, the record that the recovery code reads to finish
 * or undo a stopped install or uninstall. Begin replaces any earlier Run key with a fresh one
 * naming the operation, and Find reopens an existing one. A run then appends REG_MULTI_SZ lists,
 * copies keys it is about to change into slots whose marker is written only once the copy is
 * whole, and sets Committed. End deletes the Run key and prunes the parent keys if they are empty.
 * Lists kept on the record key itself, outside Run, outlast End and carry from one run to the
 * next.
 */
#include "machine/run_record.h"

#include "core/bitness.h"
#include "core/machine_key.h"
#include "core/security_descriptor.h"
#include "machine/class_key.h"

namespace Vexa::Zephronix {

namespace fs = std::filesystem;

namespace {

constexpr wchar_t kRecordKey[] = L"SOFTWARE\\Vexa\\ZEPHRONIX";
constexpr wchar_t kRunKey[] = L"SOFTWARE\\Vexa\\ZEPHRONIX\\Run";
constexpr wchar_t kOperation[] = L"Operation";
constexpr wchar_t kCommitted[] = L"Committed";
constexpr wchar_t kSaved[] = L"ClassKeysSaved";
// SYSTEM and Administrators full control, nobody else any access, inherited by subkeys.
constexpr wchar_t kAdminOnlyKeySddl[] = L"D:P(A;CI;KA;;;SY)(A;CI;KA;;;BA)";
// Every open from HKEY_LOCAL_MACHINE asks for the 64-bit view, so 32-bit and 64-bit builds of the
// program reach the same record rather than the WOW6432Node copy.
constexpr REGSAM kView = KEY_WOW64_64KEY;

// A registry call on the record failed with STATUS.
Error RecordNotWritten(LSTATUS status) {
    return Error("Could not write the record of the run", static_cast<unsigned long>(status));
}

// Each bitness's class key is copied into its own subkey of the Run key.
const wchar_t* CopyName(Bitness bitness) { return bitness == Bitness::X64 ? L"ClassKey64" : L"ClassKey32"; }

// The key at PATH, made with a DACL for SYSTEM and Administrators only when it is new.
Expected<RegistryKey> CreateAdminOnlyKey(const wchar_t* path) {
    const SecurityDescriptor descriptor(kAdminOnlyKeySddl);
    if (!descriptor.Valid()) {
        // The descriptor's failure reason is taken from GetLastError and reported as a record
        // error.
        return RecordNotWritten(static_cast<LSTATUS>(GetLastError()));
    }
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, descriptor.Get(), FALSE};
    RegistryKey key;
    const LSTATUS status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                           kView | KEY_ALL_ACCESS, &attributes, key.Receive(), nullptr);
    if (status != ERROR_SUCCESS) {
        return RecordNotWritten(status);
    }
    return key;
}

bool WriteList(HKEY key, const wchar_t* name, const std::vector<std::wstring>& entries) {
    std::wstring data;
    for (const std::wstring& entry : entries) {
        // Example: entries {"a", ""} are stored as a, NUL, \x1, NUL, NUL, and ReadList turns the
        // \x1 back into an empty entry.
        data += entry.empty() ? std::wstring(L"\x1") : entry;  // an empty entry would end the list
        data += L'\0';
    }
    // The final NUL closes the list; an empty vector is stored as a single NUL, which ReadList
    // reads back as no entries.
    data += L'\0';
    return RegSetValueExW(key, name, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(data.data()),
                          static_cast<DWORD>(data.size() * sizeof(wchar_t))) == ERROR_SUCCESS;
}

std::vector<std::wstring> ReadList(HKEY key, const wchar_t* name) {
    std::vector<std::wstring> entries;
    DWORD type = 0;
    DWORD size = 0;
    LSTATUS status = ERROR_MORE_DATA;
    std::wstring data;
    // The value can grow between the size query and the read; ERROR_MORE_DATA sends the loop back
    // to ask for the new size.
    while (status == ERROR_MORE_DATA) {
        if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_MULTI_SZ) {
            return entries;
        }
        // Two characters beyond the reported size make sure the buffer ends in two NULs, even for
        // stored data without terminators or with an odd byte count, so the parse below always
        // finds an end.
        data.assign(size / sizeof(wchar_t) + 2, L'\0');
        DWORD got = static_cast<DWORD>(data.size() * sizeof(wchar_t));
        status = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &got);
    }
    if (status != ERROR_SUCCESS) {
        return entries;
    }
    // Parsing stops at the first empty string, which ends the list; a missing value, a value of
    // another type or a failed read gives no entries.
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

// Zero also stands for a missing value, one of another type and one wider than four bytes, so the
// markers are compared with 1.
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
        // Both counts start at 1 so that a failed query never looks like an empty key.
        DWORD subKeys = 1;
        DWORD values = 1;
        const LSTATUS status = RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr,
                                                &values, nullptr, nullptr, nullptr, nullptr);
        key = RegistryKey();
        // The loop stops at the first key that is not empty or cannot be deleted, so the vendor
        // key is only tried once the record key is gone or could not be opened.
        if (status != ERROR_SUCCESS || subKeys != 0 || values != 0 ||
            RegDeleteKeyExW(HKEY_LOCAL_MACHINE, path, kView, 0) != ERROR_SUCCESS) {
            return;
        }
    }
}

}  // namespace

Expected<RunRecord> RunRecord::Begin(const std::wstring& operation) {
    auto parent = CreateAdminOnlyKey(kRecordKey);
    if (parent.HasError()) {
        return parent.GetError();
    }
    // The Run key of an earlier run is cleared with everything it held, so the new run starts with
    // no lists, copies or markers.
    RegDeleteTreeW(parent.GetValue().Get(), L"Run");
    auto key = CreateAdminOnlyKey(kRunKey);
    if (key.HasError()) {
        return key.GetError();
    }
    // The size counts the terminating NUL as well.
    const LSTATUS status =
        RegSetValueExW(key.GetValue().Get(), kOperation, 0, REG_SZ, reinterpret_cast<const BYTE*>(operation.c_str()),
                       static_cast<DWORD>((operation.size() + 1) * sizeof(wchar_t)));
    if (status != ERROR_SUCCESS) {
        return RecordNotWritten(status);
    }
    return RunRecord(std::move(key.GetValue()));
}

std::optional<RunRecord> RunRecord::Find() {
    RegistryKey key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRunKey, 0, kView | KEY_ALL_ACCESS, key.Receive()) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return RunRecord(std::move(key));
}

std::wstring RunRecord::Operation() const {
    wchar_t text[32] = {};
    // One character is held back and the buffer starts zeroed, so the text always ends in a NUL. A
    // stored value of more than 62 bytes, for example 31 characters plus their NUL, fails the read
    // and gives an empty string.
    DWORD size = sizeof text - sizeof(wchar_t);
    DWORD type = 0;
    if (RegQueryValueExW(key_.Get(), kOperation, nullptr, &type, reinterpret_cast<BYTE*>(text), &size) !=
            ERROR_SUCCESS ||
        type != REG_SZ) {
        return {};
    }
    return text;
}

// Each Add reads the whole list and writes it back; a missing list is created holding only this
// entry.
bool RunRecord::Add(const wchar_t* list, const std::wstring& entry) {
    std::vector<std::wstring> entries = ReadList(key_.Get(), list);
    entries.push_back(entry);
    return WriteList(key_.Get(), list, entries);
}

std::vector<std::wstring> RunRecord::Read(const wchar_t* list) const { return ReadList(key_.Get(), list); }

Expected<void> RunRecord::SaveClassKeys() {
    for (const Bitness bitness : {Bitness::X64, Bitness::X86}) {
        // The copy from a previous save is dropped first, so a bitness that now has no class key
        // leaves no copy behind.
        RegDeleteTreeW(key_.Get(), CopyName(bitness));
        RegistryKey classKey;
        if (OpenClassKey(bitness, KEY_READ, classKey) != ERROR_SUCCESS) {
            continue;  // none: the restore deletes whatever is there then
        }
        RegistryKey copy;
        LSTATUS status = RegCreateKeyExW(key_.Get(), CopyName(bitness), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                         KEY_ALL_ACCESS, nullptr, copy.Receive(), nullptr);
        if (status == ERROR_SUCCESS) {
            status = RegCopyTreeW(classKey.Get(), nullptr, copy.Get());
        }
        if (status != ERROR_SUCCESS) {
            return RecordNotWritten(status);
        }
    }
    // The marker is written only after both copies succeed. A save that failed midway leaves no
    // marker, and RestoreClassKeys then changes nothing.
    return WriteNumber(key_.Get(), kSaved, 1);
}

bool RunRecord::RestoreClassKeys() {
    if (ReadNumber(key_.Get(), kSaved) != 1) {
        return true;  // nothing was changed before they were saved
    }
    bool restored = true;
    for (const Bitness bitness : {Bitness::X64, Bitness::X86}) {
        // The live class key is removed first, so a bitness that has no saved copy ends up with no
        // class key.
        if (RemoveClassKey(bitness) != ERROR_SUCCESS) {
            restored = false;
            continue;
        }
        RegistryKey copy;
        if (RegOpenKeyExW(key_.Get(), CopyName(bitness), 0, KEY_READ, copy.Receive()) != ERROR_SUCCESS) {
            continue;  // there was no class key
        }
        RegistryKey classKey;
        // The earlier result comes last in the condition, so a failure for one bitness does not
        // keep the other from being copied back.
        restored = CreateClassKey(bitness, KEY_ALL_ACCESS, classKey) == ERROR_SUCCESS &&
                   RegCopyTreeW(copy.Get(), nullptr, classKey.Get()) == ERROR_SUCCESS && restored;
    }
    return restored;
}

// The marker of a saved key: written once its copy is whole.
std::wstring SavedMarker(const wchar_t* slot) { return std::wstring(slot) + L"Saved"; }

Expected<void> RunRecord::SaveKey(const wchar_t* slot, const wchar_t* path) {
    RegDeleteTreeW(key_.Get(), slot);
    RegistryKey original;
    const LSTATUS opened = OpenMachineKey(path, KEY_READ, original);
    // ERROR_FILE_NOT_FOUND is not a failure. The marker is then written without a copy, and
    // RestoreKey deletes whatever key stands at PATH.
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
    return WriteNumber(key_.Get(), SavedMarker(slot).c_str(), 1);
}

bool RunRecord::RestoreKey(const wchar_t* slot, const wchar_t* path) {
    if (ReadNumber(key_.Get(), SavedMarker(slot).c_str()) != 1) {
        return true;  // never saved, so never changed
    }
    // The live key is deleted first; if that fails, nothing is copied back.
    if (DeleteMachineKey(path) != ERROR_SUCCESS) {
        return false;
    }
    RegistryKey copy;
    if (RegOpenKeyExW(key_.Get(), slot, 0, KEY_READ, copy.Receive()) != ERROR_SUCCESS) {
        return true;  // there was no key
    }
    RegistryKey restored;
    return CreateMachineKey(path, KEY_ALL_ACCESS, restored) == ERROR_SUCCESS &&
           RegCopyTreeW(copy.Get(), nullptr, restored.Get()) == ERROR_SUCCESS;
}

Expected<void> RunRecord::Commit() { return WriteNumber(key_.Get(), kCommitted, 1); }

bool RunRecord::Committed() const { return ReadNumber(key_.Get(), kCommitted) == 1; }

bool RunRecord::End() {
    // The record's own handle is released first, and afterwards this RunRecord holds no key. The
    // result is true when Run was deleted or was already absent, whatever becomes of the parent
    // keys.
    key_ = RegistryKey();
    RegistryKey parent;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRecordKey, 0, kView | KEY_ALL_ACCESS, parent.Receive()) != ERROR_SUCCESS) {
        return false;
    }
    const LSTATUS status = RegDeleteTreeW(parent.Get(), L"Run");
    parent = RegistryKey();
    RemoveEmptyKeys();
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
}

// These lists sit on the record key, outside Run, so End leaves them in place.
std::vector<std::wstring> KeptList(const wchar_t* name) {
    RegistryKey key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRecordKey, 0, kView | KEY_READ, key.Receive()) != ERROR_SUCCESS) {
        return {};
    }
    return ReadList(key.Get(), name);
}

bool SetKeptList(const wchar_t* name, const std::vector<std::wstring>& entries) {
    // An empty list deletes the value instead of storing it. A missing record key already means an
    // empty list, so that case also returns true.
    if (entries.empty()) {
        RegistryKey key;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRecordKey, 0, kView | KEY_SET_VALUE, key.Receive()) != ERROR_SUCCESS) {
            return true;
        }
        RegDeleteValueW(key.Get(), name);
        key = RegistryKey();
        RemoveEmptyKeys();
        return true;
    }
    // A non-empty list creates the record key when it is needed, with the admin-only DACL.
    const auto key = CreateAdminOnlyKey(kRecordKey);
    return key.HasValue() && WriteList(key.GetValue().Get(), name, entries);
}

std::vector<fs::path> InstalledFolders() {
    const std::vector<std::wstring> entries = KeptList(kInstalledFolders);
    return std::vector<fs::path>(entries.begin(), entries.end());
}

bool SetInstalledFolders(const std::vector<fs::path>& folders) {
    std::vector<std::wstring> entries;
    for (const fs::path& folder : folders) {
        entries.push_back(folder.wstring());
    }
    return SetKeptList(kInstalledFolders, entries);
}

}  // namespace Vexa::Zephronix
