/*
 * Writes one owner and DACL after another onto a scratch key under HKLM, reopens the key with
 * READ_CONTROL only, and checks what OthersCanWriteKey says of each one. The verdict turns on
 * whether anyone other than SYSTEM and Administrators owns the key or holds a right that lets them
 * change it.
 */
#include "gate/key_security.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/security_descriptor.h"
#include "core/text.h"
#include "shared_with_driver/unique_resource.h"

using namespace Vexa::Zephronix;

namespace {

constexpr wchar_t kKey[] = L"SOFTWARE\\zm_unit_key_security";

}  // namespace

// Registry DACLs are stored and read back under Wine, though not enforced: the judgement is made
// from what the key says.
TEST(KeySecurity, OnlySystemAndAdministratorsMayOwnOrChangeTheKey) {
    struct Case {
        const wchar_t* sddl;
        bool othersCanWrite;
    };
    // Allow entries for other trustees count only when they grant a write-type right (KW,
    // KEY_SET_VALUE, GA, or WD to rewrite the DACL) on the key itself. Read-only rights,
    // inherit-only entries for subkeys, and deny entries do not count. An owner of BU counts even
    // when the DACL is clean.
    const std::vector<Case> cases = {
        {L"O:BAD:P(A;CI;KA;;;SY)(A;CI;KA;;;BA)", false},
        {L"O:SYD:P(A;;KA;;;SY)(A;;KA;;;BA)(A;;KR;;;BU)", false},      // users may read it
        {L"O:BAD:P(A;;KA;;;SY)(A;;KA;;;BA)(A;CIIO;KA;;;BU)", false},  // for subkeys only
        {L"O:BAD:P(A;;KA;;;SY)(A;;KA;;;BA)(D;;KA;;;BU)", false},      // a deny entry grants nothing
        {L"O:BAD:P(A;;KA;;;SY)(A;;KA;;;BA)(A;;KW;;;BU)", true},
        {L"O:BAD:P(A;;KA;;;SY)(A;;KA;;;BA)(A;;0x2;;;AU)", true},  // KEY_SET_VALUE
        {L"O:BAD:P(A;;KA;;;SY)(A;;KA;;;BA)(A;;GA;;;WD)", true},
        {L"O:BAD:P(A;;KA;;;SY)(A;;KA;;;BA)(A;;WD;;;BU)", true},  // may change the DACL
        {L"O:BUD:P(A;;KA;;;SY)(A;;KA;;;BA)", true},
    };
    for (const Case& c : cases) {
        // The key is deleted before each case so it starts new, not with the previous case's
        // descriptor.
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, kKey);
        RegistryKey key;
        // KEY_WOW64_64KEY is passed both here and on the open below, so both calls reach the same
        // registry view.
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr,
                                  key.Receive(), nullptr),
                  ERROR_SUCCESS);
        const SecurityDescriptor descriptor(c.sddl);
        ASSERT_TRUE(descriptor.Valid());
        ASSERT_EQ(
            RegSetKeySecurity(key.Get(), OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, descriptor.Get()),
            ERROR_SUCCESS);
        RegistryKey read;
        // READ_CONTROL is the only access asked for, so OthersCanWriteKey has to work with a
        // handle that can just read the security descriptor.
        ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, READ_CONTROL | KEY_WOW64_64KEY, read.Receive()),
                  ERROR_SUCCESS);
        EXPECT_EQ(OthersCanWriteKey(read.Get()), c.othersCanWrite) << WideToUtf8(c.sddl);
    }
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, kKey);
}
