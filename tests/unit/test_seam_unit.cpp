// The test seam's points for the unit tests: what they do is set through tests/unit/test_seams.h.
#include "core/regsvr32_timeout.h"
#include "core/test_seam.h"

#include "tests/unit/test_seams.h"

namespace {

// These hold what the live ZmTest objects set. Each destructor resets its slot, so once the
// setting object is gone, later tests find the seams inactive.
ZmTest::StepAction::Action stepAction;
ZmTest::FileInformationChange::Change fileInformationChange;
// Zero means no injected failure; index 1 is x64, and any other bitness maps to index 0.
unsigned long classKeyFailures[2] = {0, 0};  // by bitness: x86, x64

unsigned long& ClassKeyFailureOf(Vexa::Zephronix::Bitness bitness) {
    return classKeyFailures[bitness == Vexa::Zephronix::Bitness::X64 ? 1 : 0];
}

}  // namespace

namespace ZmTest {

StepAction::StepAction(Action action) { stepAction = std::move(action); }
StepAction::~StepAction() { stepAction = nullptr; }

ClassKeyFailure::ClassKeyFailure(Vexa::Zephronix::Bitness bitness, unsigned long code) : bitness_(bitness) {
    ClassKeyFailureOf(bitness) = code;
}
ClassKeyFailure::~ClassKeyFailure() { ClassKeyFailureOf(bitness_) = 0; }

FileInformationChange::FileInformationChange(Change change) { fileInformationChange = std::move(change); }
FileInformationChange::~FileInformationChange() { fileInformationChange = nullptr; }

}  // namespace ZmTest

namespace Vexa::Zephronix {

void ReachStep(const char* step, const std::filesystem::path& path) {
    if (stepAction) {
        stepAction(step, path);
    }
}

// The unit tests use the unchanged timeout constant, since no seam overrides it here.
unsigned long Regsvr32TimeoutMilliseconds() { return kRegsvr32TimeoutMilliseconds; }

// Returns the code a live ClassKeyFailure set for this bitness, or 0 when none is set.
unsigned long ClassKeyOpenFailure(Bitness bitness) { return ClassKeyFailureOf(bitness); }

// The change may alter or empty INFO in place before the caller goes on to use it.
void ReachFileInformation(std::optional<BY_HANDLE_FILE_INFORMATION>& info) {
    if (fileInformationChange) {
        fileInformationChange(info);
    }
}

}  // namespace Vexa::Zephronix
