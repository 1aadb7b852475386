#pragma once

#include <windows.h>

#include <string>

#include "core/expected.h"
#include "shared_with_driver/unique_resource.h"

namespace Vexa::Zephronix {

// Opens NAME, a file name without a separator, in the folder that FOLDER is an open handle of,
// relative to that handle: the folder's path is not walked again, so whatever has been put on
// the way or at the folder's name since it was opened is not followed. A link at NAME is opened
// itself where the system can (Windows can, Wine follows it), a folder at NAME is refused.
// ACCESS: the rights asked for, every sharing allowed. MAKE: OPEN_EXISTING, or CREATE_NEW (make
// it; fails when anything is at the name). DESCRIPTOR: the security of a file it makes (nullptr:
// what the folder hands down). The Error carries Windows' code.
Expected<UniqueHandle> OpenFileInFolder(HANDLE folder, const std::wstring& name, ACCESS_MASK access, DWORD make,
                                        PSECURITY_DESCRIPTOR descriptor);

}  // namespace Vexa::Zephronix
