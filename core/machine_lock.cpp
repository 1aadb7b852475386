#include "core/machine_lock.h"

#include <windows.h>

#include "core/security_descriptor.h"

namespace Vexa::Zephronix {

namespace {

// Creates the lock with its descriptor, or opens it when it exists (the descriptor is then not
// used). Null, with the last error set, on failure.
HANDLE CreateLock(const wchar_t* name) {
    const SecurityDescriptor descriptor(MachineLock::kSddl);
    if (!descriptor.Valid()) {
        return nullptr;
    }
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, descriptor.Get(), FALSE};
    return CreateMutexW(&attributes, FALSE, name);
}

}  // namespace

MachineLock::MachineLock(const wchar_t* name) : mutex_(CreateLock(name)) {
    if (!mutex_.Valid()) {
        // The name exists but this process may not open it: a run of ours always could.
        failureCode_ = GetLastError();
        state_ = failureCode_ == ERROR_ACCESS_DENIED ? State::NotOurs : State::Failed;
        return;
    }
    switch (WaitForSingleObject(mutex_.Get(), 0)) {
        case WAIT_OBJECT_0:
        case WAIT_ABANDONED:  // its last holder died holding it: it is ours now
            state_ = State::Held;
            break;
        case WAIT_TIMEOUT:
            state_ = State::Busy;
            break;
        default:
            failureCode_ = GetLastError();
            state_ = State::Failed;
            break;
    }
}

MachineLock::~MachineLock() {
    if (state_ == State::Held) {
        ReleaseMutex(mutex_.Get());
    }
}

}  // namespace Vexa::Zephronix
