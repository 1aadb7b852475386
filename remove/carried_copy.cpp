/*
 * Unregisters a driver whose registered file is gone: the DLL carried as a resource is written
 * into a brand-new GUID-named folder under the temporary folder, and regsvr32 runs on that copy.
 * Scope guards delete the copy, then the folder, on every return.
 */
#include "remove/carried_copy.h"

#include <windows.h>

#include <objbase.h>

#include <filesystem>

#include "core/file_writer.h"
#include "core/payload.h"
#include "core/scope_guard.h"
#include "install/registration_runner.h"
#include "log/logger.h"

namespace Vexa::Zephronix {

namespace fs = std::filesystem;

namespace {

// A folder name that nobody can have chosen before: the folder must be new, so that nothing
// planted in the temporary folder can stand in for the copy.
std::wstring UniqueFolderName() {
    GUID guid{};
    wchar_t text[40] = {};
    // The buffer fits the braced GUID text and its terminator; on any failure the name is empty.
    if (FAILED(CoCreateGuid(&guid)) || StringFromGUID2(guid, text, 40) == 0) {
        return {};
    }
    return std::wstring(L"zephronix_") + text;
}

}  // namespace

bool UnregisterWithCarriedCopy(const std::wstring& dllName, Bitness bitness) {
    auto bytes = LoadResourceBytes(dllName, ResourceType::Dll);
    if (bytes.HasError()) {
        LogFormatted(LogLevel::Error, "%s\n", bytes.GetError().message.c_str());
        return false;
    }
    wchar_t temp[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
    const std::wstring name = UniqueFolderName();
    // A length above MAX_PATH is the size the path would need, so the path did not fit.
    if (length == 0 || length > MAX_PATH || name.empty()) {
        return false;
    }
    const fs::path folder = fs::path(std::wstring(temp, length)) / name;
    if (!CreateDirectoryW(folder.c_str(), nullptr)) {
        return false;
    }
    const ScopeGuard removeFolder([&folder] { RemoveDirectoryW(folder.c_str()); });
    const fs::path copy = folder / dllName;
    // Declared after the folder guard, so it runs first: RemoveDirectoryW only removes a folder
    // that is already empty.
    const ScopeGuard removeCopy([&copy] { DeleteFileW(copy.c_str()); });
    if (WriteWholeFile(copy, bytes.GetValue()) != WriteResult::Written) {
        return false;
    }
    return RunRegsvr32(copy.wstring(), UnregisterArgs, bitness);
}

}  // namespace Vexa::Zephronix
