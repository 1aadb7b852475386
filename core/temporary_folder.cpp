#include "core/temporary_folder.h"

#include "core/system_function.h"
#include "shared_with_driver/grow_buffer.h"

namespace Vexa::Zephronix {

std::wstring TemporaryFolderFrom(TemporaryFolderFunction function) {
    return GrowText([function](wchar_t* buffer, DWORD capacity) { return function(capacity, buffer); })
        .value_or(std::wstring());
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
