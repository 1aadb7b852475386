#pragma once

namespace Vexa::Zephronix {

// How long a run of regsvr32 may take; a tool still running then is ended, with everything it
// started, and counts as a failure.
inline constexpr unsigned long kRegsvr32TimeoutMilliseconds = 60 * 1000;

}  // namespace Vexa::Zephronix
