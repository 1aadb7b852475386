#pragma once

#include <windows.h>

#include <objbase.h>

#include <utility>

namespace Vexa::Zephronix {

// Owns one resource that the system handed out (a kernel handle, a registry key, memory) and
// gives it back once, through TRAITS:
//   using Type = ...;                 what is owned
//   static Type Empty();              the value that owns nothing
//   static bool Owns(Type value);     whether VALUE is a resource to give back
//   static bool Free(Type value);     gives it back; false when the system says that failed
// Header only: the driver DLLs use it too.
template <typename Traits>
class UniqueResource {
public:
    using Type = typename Traits::Type;

    UniqueResource() = default;
    explicit UniqueResource(Type value) : value_(value) {}
    ~UniqueResource() { Close(); }
    UniqueResource(const UniqueResource&) = delete;
    UniqueResource& operator=(const UniqueResource&) = delete;
    UniqueResource(UniqueResource&& other) noexcept : value_(other.Release()) {}
    UniqueResource& operator=(UniqueResource&& other) noexcept {
        if (this != &other) {
            Close();
            value_ = other.Release();
        }
        return *this;
    }

    bool Valid() const { return Traits::Owns(value_); }
    Type Get() const { return value_; }

    // Gives up ownership without giving the resource back.
    Type Release() { return std::exchange(value_, Traits::Empty()); }

    // For the calls that hand out the resource through a pointer: gives back what is held first.
    // A failed call leaves it empty.
    Type* Receive() {
        Close();
        return &value_;
    }

    // Gives it back now; false when the system reports that this failed.
    bool Close() {
        if (!Valid()) {
            return true;
        }
        return Traits::Free(std::exchange(value_, Traits::Empty()));
    }

private:
    Type value_ = Traits::Empty();
};

// A kernel handle (file, process, job, event); both "no handle" values are empty.
struct KernelHandleTraits {
    using Type = HANDLE;
    static Type Empty() { return INVALID_HANDLE_VALUE; }
    static bool Owns(Type value) { return value != nullptr && value != INVALID_HANDLE_VALUE; }
    static bool Free(Type value) { return CloseHandle(value) != FALSE; }
};
using UniqueHandle = UniqueResource<KernelHandleTraits>;

// An open registry key.
struct RegistryKeyTraits {
    using Type = HKEY;
    static Type Empty() { return nullptr; }
    static bool Owns(Type value) { return value != nullptr; }
    static bool Free(Type value) { return RegCloseKey(value) == ERROR_SUCCESS; }
};
using RegistryKey = UniqueResource<RegistryKeyTraits>;

// Memory that a system call allocated with LocalAlloc (security descriptors, SIDs, SDDL text,
// message text).
template <typename T>
struct LocalMemoryTraits {
    using Type = T*;
    static Type Empty() { return nullptr; }
    static bool Owns(Type value) { return value != nullptr; }
    static bool Free(Type value) { return LocalFree(value) == nullptr; }
};
template <typename T>
using LocalMemory = UniqueResource<LocalMemoryTraits<T>>;

// A view of a file mapping (MapViewOfFile).
struct MappedViewTraits {
    using Type = void*;
    static Type Empty() { return nullptr; }
    static bool Owns(Type value) { return value != nullptr; }
    static bool Free(Type value) { return UnmapViewOfFile(value) != FALSE; }
};
using MappedView = UniqueResource<MappedViewTraits>;

}  // namespace Vexa::Zephronix
