#pragma once

namespace Vexa::Zephronix {

// Logs "vMAJOR.MINOR.PATCH" and an empty line; logs nothing when the version is unreadable.
void ReportVersion();

}  // namespace Vexa::Zephronix
