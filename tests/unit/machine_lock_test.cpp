#include "app/machine_lock.h"

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "core/scope_guard.h"
#include "core/security_descriptor.h"
#include "core/text.h"
#include "shared_with_driver/unique_resource.h"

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
    const SecurityDescriptor lockDescriptor(MachineLock::kSddl);
    SECURITY_ATTRIBUTES lockAttributes = {sizeof lockAttributes, lockDescriptor.Get(), FALSE};
    HANDLE keep = CreateMutexW(&lockAttributes, FALSE, name.c_str());  // keeps the object alive meanwhile
    ASSERT_NE(keep, nullptr);
    std::thread([&] { WaitForSingleObject(keep, 0); }).join();
    {
        const MachineLock after(name.c_str());
        EXPECT_EQ(after.GetState(), MachineLock::State::Held);
    }
    CloseHandle(keep);
}

namespace {

// The DACL of a named mutex as SDDL, read through a handle that may read it only.
std::wstring MutexDacl(const std::wstring& name) {
    const UniqueHandle mutex(OpenMutexW(READ_CONTROL, FALSE, name.c_str()));
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!mutex.Valid() || GetSecurityInfo(mutex.Get(), SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                          nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
        return L"unreadable";
    }
    const ScopeGuard freeDescriptor([descriptor] { LocalFree(descriptor); });
    wchar_t* text = nullptr;
    if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                              &text, nullptr)) {
        return L"unconvertible";
    }
    const ScopeGuard freeText([text] { LocalFree(text); });
    return text;
}

}  // namespace

TEST(MachineLock, IsMadeForSystemAndAdministratorsOnly) {
    const std::wstring name = TestLockName();
    const MachineLock lock(name.c_str());
    ASSERT_EQ(lock.GetState(), MachineLock::State::Held);
    EXPECT_EQ(MutexDacl(name), L"D:P(A;;GA;;;SY)(A;;GA;;;BA)");
}

namespace {

// The running user's SID as text: the owner of what a program without administrator rights makes.
std::wstring RunningUserSid() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return {};
    }
    const UniqueHandle owned(token);
    BYTE buffer[256] = {};
    DWORD size = 0;
    wchar_t* text = nullptr;
    if (!GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size) ||
        !ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &text)) {
        return {};
    }
    const ScopeGuard freeText([text] { LocalFree(text); });
    return text;
}

}  // namespace

// An object of the lock's name that this process may not open, or that a program without
// administrator rights made (whatever its DACL), was made by somebody else; one that
// Administrators own is another run's lock.
TEST(MachineLock, ALockThatAUserMadeIsNotOurs) {
    const std::wstring user = RunningUserSid();
    ASSERT_FALSE(user.empty());
    struct Case {
        std::wstring sddl;  // of the object that exists first
        MachineLock::State expected;
    };
    const Case cases[] = {
        {L"D:(D;;GA;;;WD)", MachineLock::State::NotOurs},
        {L"D:", MachineLock::State::NotOurs},
        {L"O:" + user + L"D:(A;;GA;;;WD)", MachineLock::State::NotOurs},
        {L"O:" + user + L"D:P(A;;GA;;;SY)(A;;GA;;;BA)", MachineLock::State::NotOurs},
        {L"O:BAD:(A;;GA;;;WD)", MachineLock::State::Held},
        {MachineLock::kSddl, MachineLock::State::Held},
    };
    for (const Case& c : cases) {
        const std::wstring name = TestLockName();
        const SecurityDescriptor descriptor(c.sddl.c_str());
        ASSERT_TRUE(descriptor.Valid());
        SECURITY_ATTRIBUTES attributes = {sizeof attributes, descriptor.Get(), FALSE};
        const UniqueHandle first(CreateMutexW(&attributes, FALSE, name.c_str()));
        ASSERT_TRUE(first.Valid());
        EXPECT_EQ(MachineLock(name.c_str()).GetState(), c.expected) << WideToUtf8(c.sddl);
    }
}
