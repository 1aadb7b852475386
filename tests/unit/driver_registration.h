#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/bitness.h"
#include "registration/class_key.h"
#include "registration/registration_runner.h"

namespace ZmTest {

// Runs the system's regsvr32 of BITNESS for one DLL as an install does (see Regsvr32Run) and
// waits for it.
inline Vexa::Zephronix::Expected<void> RunRegsvr32(
    const std::wstring& dllPath, const std::wstring& args, Vexa::Zephronix::Bitness bitness,
    unsigned long timeoutMilliseconds = Vexa::Zephronix::kRegsvr32TimeoutMilliseconds) {
    Vexa::Zephronix::Expected<Vexa::Zephronix::Regsvr32Run> run =
        Vexa::Zephronix::Regsvr32Run::Start(dllPath, args, bitness, timeoutMilliseconds);
    return Vexa::Zephronix::Ended(run);
}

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
