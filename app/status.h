#pragma once

#include <optional>
#include <string>

namespace Vexa::Zephronix {

// --status: the folder tokens, a legend and the state of both driver DLLs.
void Status();

// Logs one status line for a DLL from the path its class registration gave, if any.
void ReportEntryStatus(const std::optional<std::wstring>& path, const char* label);

}  // namespace Vexa::Zephronix
