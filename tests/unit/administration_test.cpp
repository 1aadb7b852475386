#include "core/administration.h"

#include <windows.h>

#include <sddl.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/text.h"
#include "shared_with_driver/unique_resource.h"

using namespace Vexa::Zephronix;

// The one check of an owner that only a program with administrator rights can give (the lock,
// the record's keys, the folders and files the run relies on): SYSTEM or Administrators.
TEST(Administration, OnlySystemAndAdministrators) {
    const std::vector<std::pair<std::wstring, bool>> cases = {
        {L"S-1-5-18", true},       // SYSTEM
        {L"S-1-5-32-544", true},   // Administrators
        {L"S-1-5-32-545", false},  // Users
        {L"S-1-5-32-547", false},  // Power Users
        {L"S-1-5-19", false},      // LOCAL SERVICE
        {L"S-1-5-20", false},      // NETWORK SERVICE
        {L"S-1-5-11", false},      // Authenticated Users
        {L"S-1-1-0", false},       // Everyone
        {L"S-1-3-0", false},       // CREATOR OWNER
        {L"S-1-5-7", false},       // ANONYMOUS LOGON (Wine: another Unix user)
        {L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464", false},  // TrustedInstaller
        {L"S-1-5-21-1-2-3-500", false},   // a machine's Administrator account
        {L"S-1-5-21-0-0-0-1000", false},  // Wine's running user
        {L"S-1-5-21-0-0-0-513", false},
    };
    for (const auto& [text, trusted] : cases) {
        PSID sid = nullptr;
        ASSERT_TRUE(ConvertStringSidToSidW(text.c_str(), &sid)) << WideToUtf8(text.c_str());
        const LocalMemory<void> owned(sid);
        EXPECT_EQ(IsSystemOrAdministrators(sid), trusted) << WideToUtf8(text.c_str());
    }
    EXPECT_FALSE(IsSystemOrAdministrators(nullptr));
    BYTE invalid[SECURITY_MAX_SID_SIZE] = {};  // revision 0: not a SID
    EXPECT_FALSE(IsSystemOrAdministrators(invalid));
}
