// Owner of an open registry key: closes it when it goes out of scope.
#pragma once

#include <windows.h>

#include <utility>

namespace zephronix {

class RegistryKey {
public:
    RegistryKey() = default;
    ~RegistryKey() { reset(); }

    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;
    RegistryKey(RegistryKey&& other) noexcept : key_(std::exchange(other.key_, nullptr)) {}
    RegistryKey& operator=(RegistryKey&& other) noexcept {
        if (this != &other) {
            reset();
            key_ = std::exchange(other.key_, nullptr);
        }
        return *this;
    }

    HKEY get() const { return key_; }
    // For the Reg*Ex functions that hand out a key; closes the one held first.
    HKEY* receive() {
        reset();
        return &key_;
    }

private:
    void reset() {
        if (key_ != nullptr) {
            RegCloseKey(key_);
            key_ = nullptr;
        }
    }

    HKEY key_ = nullptr;
};

}  // namespace zephronix
