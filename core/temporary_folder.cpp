#include "core/temporary_folder.h"

namespace Vexa::Zephronix {

std::wstring TemporaryFolderFrom(TemporaryFolderFunction function) {
    constexpr DWORD kLength = MAX_PATH + 1;  // the longest answer GetTempPathW and GetTempPath2W give
    wchar_t buffer[kLength] = {};
    const DWORD length = function(kLength, buffer);
    if (length == 0 || length >= kLength) {
        return {};
    }
    return std::wstring(buffer, length);
}

std::wstring TemporaryFolder() { return TemporaryFolderFrom(&GetTempPathW); }

TemporaryFolderFunction PrivateTemporaryFolderFunction() {
    // Looked up rather than imported: Windows has it only since build 20348 (and older releases
    // with the updates of March 2025), and Wine 8 has none.
    const HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
    const FARPROC found = kernel32 == nullptr ? nullptr : GetProcAddress(kernel32, "GetTempPath2W");
    return found == nullptr ? &GetTempPathW : reinterpret_cast<TemporaryFolderFunction>(reinterpret_cast<void*>(found));
}

std::wstring PrivateTemporaryFolder() { return TemporaryFolderFrom(PrivateTemporaryFolderFunction()); }

}  // namespace Vexa::Zephronix
