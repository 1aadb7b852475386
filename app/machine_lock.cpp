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

// A boundary descriptor, deleted when it goes.
struct BoundaryTraits {
    using Type = HANDLE;
    static Type Empty() { return nullptr; }
    static bool Owns(Type value) { return value != nullptr; }
    static bool Free(Type value) {
        DeleteBoundaryDescriptor(value);
        return true;
    }
};
using Boundary = UniqueResource<BoundaryTraits>;

// The lock's private namespace, made or, when another run made it, opened. Empty with ERROR set
// when it cannot be; ERROR_CALL_NOT_IMPLEMENTED where Windows cannot make one (Wine's
// CreateBoundaryDescriptorW makes nothing).
PrivateNamespace OpenLockNamespace(DWORD& error) {
    Boundary boundary(CreateBoundaryDescriptorW(MachineLock::kNamespace, 0));
    if (!boundary.Valid()) {
        error = ERROR_CALL_NOT_IMPLEMENTED;
        return {};
    }
    BYTE administrators[SECURITY_MAX_SID_SIZE] = {};
    DWORD size = sizeof administrators;
    HANDLE grown = boundary.Release();  // the call may move the descriptor
    const bool added = CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &size) &&
                       AddSIDToBoundaryDescriptor(&grown, administrators);
    error = GetLastError();
    boundary = Boundary(grown);
    if (!added) {
        return {};
    }
    const SecurityDescriptor descriptor(MachineLock::kSddl);
    if (!descriptor.Valid()) {
        error = GetLastError();
        return {};
    }
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, descriptor.Get(), FALSE};
    // Another run may close it between this run's try to make it and its try to open it: a few
    // rounds.
    for (int round = 0; round < 4; ++round) {
        PrivateNamespace made(CreatePrivateNamespaceW(&attributes, boundary.Get(), MachineLock::kNamespace));
        if (made.Valid()) {
            return made;
        }
        error = GetLastError();
        if (error != ERROR_ALREADY_EXISTS) {
            return {};
        }
        PrivateNamespace opened(OpenPrivateNamespaceW(boundary.Get(), MachineLock::kNamespace));
        if (opened.Valid()) {
            return opened;
        }
        error = GetLastError();
    }
    return {};
}

// The lock's name in the private namespace: its prefix, then NAME's last part.
std::wstring NameInNamespace(const wchar_t* name) {
    const std::wstring whole = name;
    return std::wstring(MachineLock::kNamespace) + L"\\" + whole.substr(whole.rfind(L'\\') + 1);
}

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

MachineLock::MachineLock(const wchar_t* name) {
    DWORD unavailable = ERROR_SUCCESS;
    namespace_ = OpenLockNamespace(unavailable);
    const bool global = !namespace_.Valid();
    if (global && unavailable != ERROR_CALL_NOT_IMPLEMENTED) {
        failureCode_ = unavailable;
        name_ = NameInNamespace(name);
        return;
    }
    name_ = global ? name : NameInNamespace(name);
    const HANDLE mutex = CreateLock(name_.c_str());
    const DWORD created = GetLastError();
    mutex_ = UniqueHandle(mutex);
    if (!mutex_.Valid()) {
        // The name exists but this process may not open it: a run of ours always could.
        failureCode_ = created;
        state_ = global && created == ERROR_ACCESS_DENIED ? State::NotOurs : State::Failed;
        return;
    }
    // In the global namespace, an object that was there first counts as another run's only when a
    // program with administrator rights made it: anybody may make one under this name first.
    if (global && created == ERROR_ALREADY_EXISTS && !OwnedByAdministrators(mutex_.Get())) {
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
