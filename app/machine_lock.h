#pragma once

#include "shared_with_driver/unique_resource.h"

namespace Vexa::Zephronix {

// The machine-wide lock that lets one install or uninstall run at a time. It is taken without
// waiting when the object is made and given back when the object goes.
//
// The lock is made owned by Administrators, so that only SYSTEM and Administrators may open it:
// every run of the utility (which runs with administrator rights) can, a program without those
// rights cannot. A lock of that name that this process may not open, or whose owner is neither
// SYSTEM nor Administrators, was therefore made by somebody else: NotOurs.
class MachineLock {
public:
    enum class State { Held, Busy, NotOurs, Failed };

    static constexpr wchar_t kName[] = L"Global\\zephronix_manager";
    // The security descriptor that the lock is made with: owned by Administrators, a DACL for
    // SYSTEM and Administrators.
    static constexpr wchar_t kSddl[] = L"O:BAD:P(A;;GA;;;SY)(A;;GA;;;BA)";

    explicit MachineLock(const wchar_t* name = kName);
    ~MachineLock();
    MachineLock(const MachineLock&) = delete;
    MachineLock& operator=(const MachineLock&) = delete;

    State GetState() const { return state_; }
    // What Windows reported when the lock could not be made or taken (Failed, NotOurs); 0 else.
    unsigned long FailureCode() const { return failureCode_; }

private:
    UniqueHandle mutex_;
    State state_ = State::Failed;
    unsigned long failureCode_ = 0;
};

}  // namespace Vexa::Zephronix
