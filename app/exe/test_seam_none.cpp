#include "core/test_seam.h"

#include "core/regsvr32_timeout.h"

namespace Vexa::Zephronix {

#ifdef ZM_TEST_SEAM
// The test tree's build of the exe names its steps, and does nothing at them; the release tree's
// has none.
void ReachStep(const char*, const std::filesystem::path&) {}
#endif

unsigned long Regsvr32TimeoutMilliseconds() { return kRegsvr32TimeoutMilliseconds; }

unsigned long ClassKeyOpenFailure(Bitness) { return 0; }

void ReachFileInformation(std::optional<BY_HANDLE_FILE_INFORMATION>&) {}

}  // namespace Vexa::Zephronix
