#pragma once

#include <windows.h>

#include <filesystem>
#include <optional>

#include "core/bitness.h"

namespace Vexa::Zephronix {

// The points at which a test build can act on a run, the one kind of test seam in the code: the
// program that is linked chooses their implementation. The shipped exe links
// app/exe/test_seam_none.cpp, in which every point does nothing and nothing of the environment is
// read: nobody can change what the shipped exe does through them. The test build of the utility
// (zephronix_manager_stops.exe) links tests/helpers/test_seam_armed.cpp, the unit tests
// tests/unit/test_seam_unit.cpp.

// A named step of install or uninstall, about PATH where the step names one: a test build can stop
// the run there (as a kill would), pause it, or act on PATH (make a folder where the install is
// about to make one, say). The code names a step as ZM_STEP("name") or ZM_STEP("name", path). Steps
// exist in the test tree only, where the build defines ZM_TEST_SEAM: in the release tree ZM_STEP
// compiles to nothing, so that the shipped exe holds neither a call nor a step's name.
#ifdef ZM_TEST_SEAM
void ReachStep(const char* step, const std::filesystem::path& path = {});
#define ZM_STEP(...) ::Vexa::Zephronix::ReachStep(__VA_ARGS__)
#else
#define ZM_STEP(...) static_cast<void>(0)
#endif

// How long a regsvr32 run may take before it is ended.
unsigned long Regsvr32TimeoutMilliseconds();

// A Windows error that opening the class key of BITNESS gives instead of opening it (0: it opens
// as usual), as a class key that cannot be read would, which Wine, which enforces no registry
// DACL, cannot show.
unsigned long ClassKeyOpenFailure(Bitness bitness);

// What the system said of the open log file (nothing: it could not say), as the file sink judges
// it: a test build may change it, to show a reparse point, which Wine cannot make.
void ReachFileInformation(std::optional<BY_HANDLE_FILE_INFORMATION>& info);

}  // namespace Vexa::Zephronix
