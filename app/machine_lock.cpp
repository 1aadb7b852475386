#include "app/machine_lock.h"

#include <windows.h>

#include <aclapi.h>

#include <vector>

#include "core/administration.h"
#include "core/object_security.h"
#include "core/security_descriptor.h"
#include "shared_with_driver/unique_resource.h"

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

// Whether the object's owner is SYSTEM or Administrators: only a program with administrator
// rights can make an object that they own.
bool OwnedByAdministrators(HANDLE object) {
    std::vector<BYTE> owner = OwnerOf(object, SE_KERNEL_OBJECT);
    return !owner.empty() && IsSystemOrAdministrators(owner.data());
}

}  // namespace

MachineLock::MachineLock(const wchar_t* name) : mutex_(CreateLock(name)) {
    const DWORD created = GetLastError();
    if (!mutex_.Valid()) {
        // The name exists but this process may not open it: a run of ours always could.
        failureCode_ = created;
        state_ = created == ERROR_ACCESS_DENIED ? State::NotOurs : State::Failed;
        return;
    }
    // An object that was there first counts as another run's only when a program with
    // administrator rights made it: anybody may make one under this name first.
    if (created == ERROR_ALREADY_EXISTS && !OwnedByAdministrators(mutex_.Get())) {
        mutex_.Close();
        state_ = State::NotOurs;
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
