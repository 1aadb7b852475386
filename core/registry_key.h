#pragma once

#include <windows.h>

#include <utility>

namespace Vexa::Zephronix {

// Owns one open registry key and closes it once. Header only: the driver DLLs use it too.
class RegistryKey {
public:
    RegistryKey() = default;
    explicit RegistryKey(HKEY key) : key_(key) {}
    ~RegistryKey() { Close(); }
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;
    RegistryKey(RegistryKey&& other) noexcept : key_(std::exchange(other.key_, nullptr)) {}
    RegistryKey& operator=(RegistryKey&& other) noexcept {
        if (this != &other) {
            Close();
            key_ = std::exchange(other.key_, nullptr);
        }
        return *this;
    }

    bool Valid() const { return key_ != nullptr; }
    HKEY Get() const { return key_; }

    // For the Reg*Ex calls that hand out a key: closes the key held first. A failed call leaves
    // the key unset.
    HKEY* Receive() {
        Close();
        return &key_;
    }

private:
    void Close() {
        if (key_ != nullptr) {
            RegCloseKey(key_);
            key_ = nullptr;
        }
    }

    HKEY key_ = nullptr;
};

}  // namespace Vexa::Zephronix
