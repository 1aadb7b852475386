#pragma once

#include <windows.h>

#include <string>

#include "shared_with_driver/unique_resource.h"

namespace Vexa::Zephronix {

// A private namespace; closed, never destroyed, when it goes: another run may hold it too.
struct PrivateNamespaceTraits {
    using Type = HANDLE;
    static Type Empty() { return nullptr; }
    static bool Owns(Type value) { return value != nullptr; }
    static bool Free(Type value) { return ClosePrivateNamespace(value, 0) != FALSE; }
};
using PrivateNamespace = UniqueResource<PrivateNamespaceTraits>;

// The machine-wide lock that lets one install or uninstall run at a time. It is taken without
// waiting when the object is made and given back when the object goes.
//
// The lock is a mutex in a private namespace whose boundary holds the Administrators group: only
// a program whose token holds that group (a run with administrator rights, SYSTEM's included) can
// make or open the namespace, so a program without those rights can neither make the lock first
// nor open it. Where Windows cannot make private namespaces (Wine), it is a mutex of the global
// namespace, made owned by Administrators, so that only SYSTEM and Administrators may open it: a
// lock of that name that this process may not open, or whose owner is neither SYSTEM nor
// Administrators, was therefore made by somebody else: NotOurs.
class MachineLock {
public:
    enum class State { Held, Busy, NotOurs, Failed };

    // The name of the private namespace and of its boundary.
    static constexpr wchar_t kNamespace[] = L"zephronix_manager";
    // The lock's name; in the private namespace its last part follows the namespace's name
    // (zephronix_manager\zephronix_manager).
    static constexpr wchar_t kName[] = L"Global\\zephronix_manager";
    // The security descriptor that the lock and its namespace are made with: owned by
    // Administrators, a DACL for SYSTEM and Administrators.
    static constexpr wchar_t kSddl[] = L"O:BAD:P(A;;GA;;;SY)(A;;GA;;;BA)";

    explicit MachineLock(const wchar_t* name = kName);
    ~MachineLock();
    MachineLock(const MachineLock&) = delete;
    MachineLock& operator=(const MachineLock&) = delete;

    State GetState() const { return state_; }
    // What Windows reported when the lock could not be made or taken (Failed, NotOurs); 0 else.
    unsigned long FailureCode() const { return failureCode_; }
    // The name of the mutex, in the private namespace or the global one.
    const std::wstring& Name() const { return name_; }
    // Whether it is in the private namespace.
    bool InPrivateNamespace() const { return namespace_.Valid(); }

private:
    PrivateNamespace namespace_;  // before the mutex: it goes after it
    UniqueHandle mutex_;
    std::wstring name_;
    State state_ = State::Failed;
    unsigned long failureCode_ = 0;
};

}  // namespace Vexa::Zephronix
