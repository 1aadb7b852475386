#include "core/temporary_folder.h"

#include "core/system_function.h"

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
    // Windows has it since build 20348 (and older releases with the updates of March 2025); Wine 8
    // has none.
    const auto second = SystemFunction<TemporaryFolderFunction>(L"kernel32.dll", "GetTempPath2W");
    return second == nullptr ? &GetTempPathW : second;
}

std::wstring PrivateTemporaryFolder() { return TemporaryFolderFrom(PrivateTemporaryFolderFunction()); }

}  // namespace Vexa::Zephronix
