#include "core/test_seam.h"

namespace Vexa::Zephronix {

void ReachStep(const char*) {}

unsigned long Regsvr32TimeoutMilliseconds() { return 60 * 1000; }

}  // namespace Vexa::Zephronix
