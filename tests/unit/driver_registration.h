#pragma once

#include <gtest/gtest.h>

#include "core/bitness.h"
#include "registration/class_key.h"

namespace ZmTest {

// Whether the test prefix holds no registration of the driver in either view, as a case that
// registers it needs before it starts.
inline bool DriverNotRegistered() {
    using Vexa::Zephronix::Bitness;
    return !Vexa::Zephronix::RegisteredPath(Bitness::X64) && !Vexa::Zephronix::RegisteredPath(Bitness::X86);
}

// Removes the class keys of both builds when it goes: a case that registers the driver leaves the
// test prefix as it found it.
class ClassKeysRemovedAtEnd {
public:
    ClassKeysRemovedAtEnd() = default;
    ClassKeysRemovedAtEnd(const ClassKeysRemovedAtEnd&) = delete;
    ClassKeysRemovedAtEnd& operator=(const ClassKeysRemovedAtEnd&) = delete;
    ~ClassKeysRemovedAtEnd() {
        for (const Vexa::Zephronix::Bitness bitness : {Vexa::Zephronix::Bitness::X64, Vexa::Zephronix::Bitness::X86}) {
            EXPECT_TRUE(Vexa::Zephronix::RemoveClassKey(bitness).HasValue());
        }
    }
};

}  // namespace ZmTest
