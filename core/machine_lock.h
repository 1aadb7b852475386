#pragma once

#include "core/unique_handle.h"

namespace Vexa::Zephronix {

// The machine-wide lock that lets one install or uninstall run at a time. It is taken without
// waiting when the object is made and given back when the object goes.
class MachineLock {
public:
    enum class State { Held, Busy, Failed };

    static constexpr wchar_t kName[] = L"Global\\zephronix_manager";

    explicit MachineLock(const wchar_t* name = kName);
    ~MachineLock();
    MachineLock(const MachineLock&) = delete;
    MachineLock& operator=(const MachineLock&) = delete;

    State GetState() const { return state_; }

private:
    UniqueHandle mutex_;
    State state_ = State::Failed;
};

}  // namespace Vexa::Zephronix
