#pragma once

namespace Vexa::Zephronix {

// Named steps of install and uninstall at which a test build of the utility can stop the run
// (as a kill would) or pause it, and the regsvr32 time-out, which such a build can shorten. The
// shipped exe links app/test_seam_none.cpp, in which every step does nothing and nothing of the
// environment is read: nobody can change what the shipped exe does through these points. The
// test build (zephronix_manager_stops.exe) links tests/helpers/test_seam_armed.cpp instead.
void ReachStep(const char* step);

// How long a regsvr32 run may take before it is ended.
unsigned long Regsvr32TimeoutMilliseconds();

}  // namespace Vexa::Zephronix
