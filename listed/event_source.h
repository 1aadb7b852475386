#pragma once

#include <filesystem>

#include "core/expected.h"

namespace Vexa::Zephronix {

// The source under which every install and uninstall reports its event in the Application log,
// registered by the install so that the event viewer finds the message texts in the kept exe.
inline constexpr wchar_t kEventSourceName[] = L"ZEPHRONIX";
inline constexpr wchar_t kEventSourceKey[] = L"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\ZEPHRONIX";

// Registers the source with MESSAGE_FILE, the exe that carries the message table. The Error
// names the key, with Windows' reason.
Expected<void> RegisterEventSourceKey(const std::filesystem::path& messageFile);

}  // namespace Vexa::Zephronix
