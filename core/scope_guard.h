#pragma once

#include <functional>
#include <utility>

namespace Vexa::Zephronix {

// Runs its action once when it goes out of scope. An empty guard does nothing; it is armed
// later by swapping it with a freshly built one.
class ScopeGuard {
public:
    ScopeGuard() = default;
    explicit ScopeGuard(std::function<void()> action) : action_(std::move(action)) {}
    ~ScopeGuard() {
        if (action_) {
            action_();
        }
    }

    ScopeGuard(const ScopeGuard&) = delete;
    ScopeGuard& operator=(const ScopeGuard&) = delete;

    void swap(ScopeGuard& other) noexcept { action_.swap(other.action_); }

private:
    std::function<void()> action_;
};

}  // namespace Vexa::Zephronix
