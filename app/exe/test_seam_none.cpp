#include "core/test_seam.h"

#include "core/regsvr32_timeout.h"

namespace Vexa::Zephronix {

void ReachStep(const char*, const std::filesystem::path&) {}

unsigned long Regsvr32TimeoutMilliseconds() { return kRegsvr32TimeoutMilliseconds; }

unsigned long ClassKeyOpenFailure(Bitness) { return 0; }

void ReachFileInformation(std::optional<BY_HANDLE_FILE_INFORMATION>&) {}

}  // namespace Vexa::Zephronix
