#include "core/machine_lock.h"

#include <windows.h>

namespace Vexa::Zephronix {

MachineLock::MachineLock(const wchar_t* name) : mutex_(CreateMutexW(nullptr, FALSE, name)) {
    if (!mutex_.Valid()) {
        // The name exists but this process may not open it: someone else holds it.
        state_ = GetLastError() == ERROR_ACCESS_DENIED ? State::Busy : State::Failed;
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
