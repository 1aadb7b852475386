#include "core/machine_lock.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

using namespace Vexa::Zephronix;

namespace {

std::wstring TestLockName() { return L"Local\\zm_test_lock_" + std::to_wstring(GetCurrentProcessId()); }

}  // namespace

TEST(MachineLock, OneHolderAtATimeAndAnAbandonedLockIsTaken) {
    const std::wstring name = TestLockName();
    {
        const MachineLock first(name.c_str());
        EXPECT_EQ(first.GetState(), MachineLock::State::Held);
        // Another thread stands in for another process: a mutex belongs to a thread.
        MachineLock::State second = MachineLock::State::Failed;
        std::thread([&] { second = MachineLock(name.c_str()).GetState(); }).join();
        EXPECT_EQ(second, MachineLock::State::Busy);
    }
    {
        const MachineLock again(name.c_str());
        EXPECT_EQ(again.GetState(), MachineLock::State::Held) << "the lock was not given back";
    }

    // A holder that ends without giving the lock back leaves it abandoned: the next one gets it.
    HANDLE keep = CreateMutexW(nullptr, FALSE, name.c_str());  // keeps the object alive meanwhile
    ASSERT_NE(keep, nullptr);
    std::thread([&] { WaitForSingleObject(keep, 0); }).join();
    {
        const MachineLock after(name.c_str());
        EXPECT_EQ(after.GetState(), MachineLock::State::Held);
    }
    CloseHandle(keep);
}
