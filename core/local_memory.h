#pragma once

#include <windows.h>

#include <memory>

namespace Vexa::Zephronix {

// Owns memory that a system call allocated with LocalAlloc (security descriptors, SDDL text)
// and gives it back with LocalFree.
struct LocalFreeDeleter {
    void operator()(void* memory) const { LocalFree(memory); }
};
template <typename T>
using LocalMemory = std::unique_ptr<T, LocalFreeDeleter>;

}  // namespace Vexa::Zephronix
