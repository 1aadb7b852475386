#include "removal/restart_deletions.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "core/file_deletion.h"
#include "core/registry_value.h"
#include "core/same_path.h"
#include "core/text.h"
#include "log/logger.h"
#include "registration/class_key.h"
#include "shared_with_driver/unique_resource.h"

namespace Vexa::Zephronix {

namespace fs = std::filesystem;

namespace {

constexpr wchar_t kSessionManager[] = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
constexpr wchar_t kPending[] = L"PendingFileRenameOperations";
constexpr wchar_t kNtPrefix[] = L"\\??\\";

using PendingOperation = std::pair<std::wstring, std::wstring>;  // source, destination (empty: delete)

// The pairs of the value: source, then destination, each ending in NUL; an empty source ends
// the list. Deletions have an empty destination, so the list cannot simply end at the first
// empty text.
std::vector<PendingOperation> ParseOperations(const std::wstring& data) {
    std::vector<std::wstring> texts;
    size_t start = 0;
    for (size_t at = data.find(L'\0'); at != std::wstring::npos; at = data.find(L'\0', start)) {
        texts.push_back(data.substr(start, at - start));
        start = at + 1;
    }
    if (start < data.size()) {
        texts.push_back(data.substr(start));
    }
    std::vector<PendingOperation> operations;
    for (size_t i = 0; i + 1 < texts.size() && !texts[i].empty(); i += 2) {
        operations.emplace_back(texts[i], texts[i + 1]);
    }
    return operations;
}

std::wstring FormatOperations(const std::vector<PendingOperation>& operations) {
    std::wstring data;
    for (const auto& [source, destination] : operations) {
        data += source;
        data += L'\0';
        data += destination;
        data += L'\0';
    }
    data += L'\0';
    return data;
}

std::wstring WithoutNtPrefix(const std::wstring& path) {
    const size_t length = std::size(kNtPrefix) - 1;
    if (path.size() >= length && path.compare(0, length, kNtPrefix) == 0) {
        return path.substr(length);
    }
    return path;
}

// Each file and every folder above it.
std::vector<std::wstring> Protected(const std::vector<fs::path>& files) {
    std::vector<std::wstring> paths;
    for (const fs::path& file : files) {
        for (fs::path at = fs::path(ComparablePath(file.wstring())); !at.empty(); at = at.parent_path()) {
            paths.push_back(at.wstring());
            if (at == at.root_path()) {
                break;
            }
        }
    }
    return paths;
}

// The path that a rename's destination names: "!" in front of it lets the rename replace a file.
std::wstring Destination(const std::wstring& destination) {
    return WithoutNtPrefix(destination.rfind(L'!', 0) == 0 ? destination.substr(1) : destination);
}

// The value's data, when it is there and of its type.
std::optional<std::wstring> ReadPending(HKEY session) {
    StoredValue pending;
    if (ReadStoredValue(session, kPending, pending) != ERROR_SUCCESS || pending.type != REG_MULTI_SZ ||
        pending.data.empty()) {
        return std::nullopt;
    }
    std::wstring data(pending.data.size() / sizeof(wchar_t), L'\0');
    std::memcpy(data.data(), pending.data.data(), data.size() * sizeof(wchar_t));
    return data;
}

}  // namespace

bool ChangedAtRestart(const fs::path& file) {
    RegistryKey session;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_QUERY_VALUE, session.Receive()) != ERROR_SUCCESS) {
        return false;  // no such key: nothing is pending
    }
    const std::optional<std::wstring> data = ReadPending(session.Get());
    if (!data) {
        return false;
    }
    // A deletion of a folder above FILE removes nothing while FILE is in it; a rename of one
    // moves FILE away with it.
    const std::vector<std::wstring> above = Protected({file});
    const std::wstring target = file.wstring();
    const auto touches = [&above, &target](const PendingOperation& operation) {
        const std::wstring source = WithoutNtPrefix(operation.first);
        if (SamePath(source, target)) {
            return true;
        }
        if (operation.second.empty()) {
            return false;
        }
        return SamePath(Destination(operation.second), target) ||
               std::any_of(above.begin(), above.end(),
                           [&source](const std::wstring& path) { return SamePath(path, source); });
    };
    const std::vector<PendingOperation> operations = ParseOperations(*data);
    return std::any_of(operations.begin(), operations.end(), touches);
}

namespace {

// The paths whose deletion is pending at the next restart, in their order.
std::vector<std::wstring> PendingDeletions() {
    std::vector<std::wstring> paths;
    RegistryKey session;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_QUERY_VALUE, session.Receive()) != ERROR_SUCCESS) {
        return paths;  // no such key: nothing is pending
    }
    if (const std::optional<std::wstring> data = ReadPending(session.Get())) {
        for (const auto& [source, destination] : ParseOperations(*data)) {
            if (destination.empty()) {
                paths.push_back(WithoutNtPrefix(source));
            }
        }
    }
    return paths;
}

bool Listed(const std::vector<std::wstring>& paths, const std::wstring& path) {
    return std::any_of(paths.begin(), paths.end(),
                       [&path](const std::wstring& known) { return SamePath(known, path); });
}

}  // namespace

bool DeletedAtRestart(const fs::path& path) { return Listed(PendingDeletions(), path.wstring()); }

Expected<RestartRemoval> ScheduleRemovalAtRestart(const std::vector<std::wstring>& files,
                                                  const std::vector<std::wstring>& folders) {
    RestartRemoval removal;
    std::vector<Error> failures;
    // What an earlier call scheduled is not scheduled twice.
    const std::vector<std::wstring> pending = PendingDeletions();
    std::vector<std::wstring> after;
    for (const std::wstring& file : files) {
        if (ClassKeyNames(Bitness::X86, file) || ClassKeyNames(Bitness::X64, file)) {
            continue;
        }
        const std::string shown = WideToUtf8(file.c_str());
        if (!Listed(pending, file)) {
            if (const Expected<void> scheduled = DeleteAtRestart(file); scheduled.HasError()) {
                failures.push_back(scheduled.GetError().Restated("Unable to delete at restart: " + shown));
                continue;
            }
            LogFormatted(LogLevel::Warning, "Delete at restart: %s\n", shown.c_str());
        }
        removal.scheduled = true;
        const std::wstring folder = fs::path(file).parent_path().wstring();
        if (!Listed(after, folder)) {
            after.push_back(folder);
        }
    }
    // The folders after all their files, so that each is empty when its turn comes at the
    // restart; one that still holds something then stays.
    for (const std::wstring& folder : folders) {
        if (!Listed(after, folder)) {
            after.push_back(folder);
        }
    }
    for (const std::wstring& folder : after) {
        if (!Listed(pending, folder)) {
            static_cast<void>(DeleteAtRestart(folder));
        }
    }
    if (!failures.empty()) {
        return failures;
    }
    return removal;
}

Expected<void> CancelDeletionsAtRestart(const std::vector<fs::path>& files, const KeepCancelled& keep) {
    RegistryKey session;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, session.Receive()) !=
        ERROR_SUCCESS) {
        return {};  // no such key: nothing is pending
    }
    const std::optional<std::wstring> data = ReadPending(session.Get());
    if (!data) {
        return {};  // nothing is pending
    }

    const std::vector<std::wstring> protectedPaths = Protected(files);
    std::vector<PendingOperation> remaining;
    std::vector<std::wstring> cancelled;
    for (PendingOperation& operation : ParseOperations(*data)) {
        const std::wstring source = WithoutNtPrefix(operation.first);
        // Compared as the files they name: a short name or another spelling of one of ours is ours.
        const bool ours = operation.second.empty() &&
                          std::any_of(protectedPaths.begin(), protectedPaths.end(),
                                      [&source](const std::wstring& path) { return SamePath(path, source); });
        if (ours) {
            cancelled.push_back(source);
        } else {
            remaining.push_back(std::move(operation));
        }
    }
    if (cancelled.empty()) {
        return {};
    }
    if (auto failed = PassOn(keep(cancelled))) return *failed;
    LSTATUS status = ERROR_SUCCESS;
    if (remaining.empty()) {
        status = RegDeleteValueW(session.Get(), kPending);
    } else {
        const std::wstring updated = FormatOperations(remaining);
        status = RegSetValueExW(session.Get(), kPending, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(updated.data()),
                                static_cast<DWORD>(updated.size() * sizeof(wchar_t)));
    }
    if (status != ERROR_SUCCESS) {
        return Error("Unable to cancel the deletions at restart of: " + WideToUtf8(files.front()), status,
                     kSessionManager);
    }
    for (const std::wstring& path : cancelled) {
        LogFormatted(LogLevel::Info, "Cancelled delete at restart: %s\n", WideToUtf8(path.c_str()).c_str());
    }
    return {};
}

}  // namespace Vexa::Zephronix
