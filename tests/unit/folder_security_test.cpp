/*
 * Tests how OthersCanChange judges a security descriptor for each FolderRole, given the running
 * user's SID. It also checks the descriptors and folders that the install makes. Each case builds
 * a descriptor from SDDL through SecurityDescriptor and expects a yes or no for every role, so a
 * change in what one role accepts shows up as a failure naming that case and role. The admin-only
 * SDDL constants are pinned to exact strings, and Windows' own conversion must give them back
 * unchanged. CreateAdminOnlyFolder is checked to make exactly one folder, which FolderChain then
 * finds Safe, and to refuse an existing folder or a missing parent.
 */
#include "gate/folder_security.h"

#include <windows.h>

#include <sddl.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/security_descriptor.h"
#include "core/text.h"
#include "gate/folder_chain.h"
#include "shared_with_driver/unique_resource.h"
#include "tests/unit/test_support.h"

using namespace Vexa::Zephronix;

namespace fs = std::filesystem;

namespace {

// kUser is passed below as the running user; kOther appears only as an owner or grantee who is
// somebody else.
const std::wstring kUser = L"S-1-5-21-1-2-3-1001";   // the running user
const std::wstring kOther = L"S-1-5-21-1-2-3-1002";  // another user
const std::wstring kTrustedInstaller = L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";

// ConvertStringSidToSidW leaves sid null when it fails. Callers assert Valid() before using the
// result, and LocalMemory holds the returned memory.
LocalMemory<void> Sid(const std::wstring& text) {
    PSID sid = nullptr;
    ConvertStringSidToSidW(text.c_str(), &sid);
    return LocalMemory<void>(sid);
}

}  // namespace

// Each descriptor is judged as the drive's root, as a folder above the install folder and as
// an install folder that is reused; true: others can change it.
TEST(OthersCanChange, JudgesOwnerAndAllowEntriesByRole) {
    const std::wstring& ti = kTrustedInstaller;
    // root, ancestor and reused hold the expected results for FolderRole::Root, Ancestor and
    // ReusedFolder, in that order.
    struct Case {
        const char* what;
        std::wstring sddl;
        bool root, ancestor, reused;
    };
    // The table shows how strict each role is. Adding files or folders (FILE_ADD_FILE, generic
    // write) matters only for a reused folder. DELETE matters for an ancestor and a reused folder,
    // but not for the root. FILE_DELETE_CHILD, WRITE_DAC, WRITE_OWNER, an effective generic all,
    // or an owner other than SYSTEM, Administrators, TrustedInstaller or the running user counts
    // for every role. Inherit-only entries count only for a reused folder, and only when they
    // reach new files with rights beyond reading and running for someone other than the creator or
    // Administrators.
    const std::vector<Case> cases = {
        {"like Program Files",
         L"O:" + ti + L"G:" + ti + L"D:PAI(A;;FA;;;" + ti + L")(A;CIIO;GA;;;" + ti +
             L")(A;;0x1301bf;;;SY)(A;OICIIO;GA;;;SY)(A;;0x1301bf;;;BA)(A;OICIIO;GA;;;BA)(A;;0x1200a9;;;BU)"
             L"(A;OICIIO;GXGR;;;BU)(A;OICIIO;GA;;;CO)(A;;0x1200a9;;;AC)(A;OICIIO;GXGR;;;AC)",
         false, false, false},
        {"like ProgramData: Users may add files and folders",
         L"O:SYG:SYD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;CIIO;GA;;;CO)(A;OICI;0x1200a9;;;BU)(A;CI;0x100116;;;BU)",
         false, false, true},
        {"like C:\\, where Authenticated Users may delete",
         L"O:" + ti + L"G:" + ti +
             L"D:PAI(A;OICIIO;SDGXGWGR;;;AU)(A;;0x1301bf;;;AU)(A;OICIIO;GA;;;SY)(A;;FA;;;SY)(A;OICI;FA;;;BA)"
             L"(A;OICI;0x1200a9;;;BU)",
         false, true, true},
        {"the running user's profile", L"O:SYG:SYD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;" + kUser + L")",
         false, false, false},
        {"another user's profile", L"O:SYG:SYD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;" + kOther + L")", true,
         true, true},
        {"made under C:\\ by another user",
         L"O:" + kOther +
             L"D:AI(A;ID;FA;;;BA)(A;OICIIOID;GA;;;BA)(A;ID;FA;;;SY)(A;OICIIOID;GA;;;SY)(A;ID;0x1200a9;;;BU)"
             L"(A;OICIIOID;GXGR;;;BU)(A;ID;0x1301bf;;;AU)(A;OICIIOID;SDGXGWGR;;;AU)",
         true, true, true},
        {"made under C:\\ by the running user",
         L"O:" + kUser +
             L"D:AI(A;ID;FA;;;BA)(A;OICIIOID;GA;;;BA)(A;ID;FA;;;SY)(A;OICIIOID;GA;;;SY)(A;ID;0x1200a9;;;BU)"
             L"(A;OICIIOID;GXGR;;;BU)(A;ID;0x1301bf;;;AU)(A;OICIIOID;SDGXGWGR;;;AU)",
         false, true, true},
        {"another user's folder", L"O:" + kOther + L"D:(A;OICI;FA;;;" + kOther + L")(A;OICI;FA;;;SY)", true, true,
         true},
        {"owned by the running user", L"O:" + kUser + L"D:(A;;FA;;;" + kUser + L")(A;;FA;;;SY)(A;;FA;;;BA)", false,
         false, false},
        {"owned by SYSTEM", L"O:SYD:(A;;FA;;;SY)(A;;FA;;;BA)", false, false, false},
        {"owned by Administrators", L"O:BAD:(A;;FA;;;SY)(A;;FA;;;BA)", false, false, false},
        {"owned by TrustedInstaller", L"O:" + ti + L"D:(A;;FA;;;" + ti + L")", false, false, false},
        {"owned by anonymous (Wine: another Unix user's)", L"O:AND:(A;;FA;;;AN)", true, true, true},
        {"no owner", L"D:(A;;FA;;;BA)", true, true, true},
        {"Wine: the running Unix user's folder",
         L"O:" + kUser + L"D:(A;;FA;;;SY)(A;;FA;;;" + kUser + L")(A;;0x1200a9;;;WD)", false, false, false},
        {"Wine: mode 0777", L"O:" + kUser + L"D:(A;;FA;;;SY)(A;;FA;;;" + kUser + L")(A;;0x1301ff;;;WD)", true, true,
         true},
        {"a deny entry grants nothing", L"O:BAD:(D;;FA;;;WD)(A;;FA;;;BA)", false, false, false},
        {"a deny entry takes nothing away", L"O:BAD:(D;;FA;;;WD)(A;;FA;;;WD)", true, true, true},
        {"inherit-only entries for subfolders are not the folder's",
         L"O:BAD:(A;CIIO;GA;;;WD)(A;CIIO;FA;;;BU)(A;;FA;;;BA)", false, false, false},
        {"inherit-only: every new file gives Users full control", L"O:BAD:(A;OIIO;FA;;;BU)(A;;FA;;;BA)", false, false,
         true},
        {"inherit-only: every new file and folder gives Everyone all", L"O:BAD:(A;OICIIO;GA;;;WD)(A;;FA;;;BA)", false,
         false, true},
        {"inherit-only: new files let Users change their attributes", L"O:BAD:(A;OIIO;0x100;;;BU)", false, false, true},
        {"inherit-only: new files let Users read and run them", L"O:BAD:(A;OIIO;GRGX;;;BU)", false, false, false},
        {"inherit-only: new files give their creator all", L"O:BAD:(A;OIIO;GA;;;CO)(A;OIIO;GA;;;BA)", false, false,
         false},
        {"FILE_WRITE_ATTRIBUTES", L"O:BAD:(A;;0x100;;;BU)", false, false, true},
        {"FILE_WRITE_DATA", L"O:BAD:(A;;0x2;;;BU)", false, false, true},
        {"inheritable and effective", L"O:BAD:(A;OICI;GA;;;WD)", true, true, true},
        {"generic all", L"O:BAD:(A;;GA;;;WD)", true, true, true},
        {"generic write: add, but not delete", L"O:BAD:(A;;GW;;;BU)", false, false, true},
        {"generic read and execute", L"O:BAD:(A;;GRGX;;;WD)", false, false, false},
        {"DELETE", L"O:BAD:(A;;0x10000;;;WD)", false, true, true},
        {"FILE_DELETE_CHILD", L"O:BAD:(A;;0x40;;;WD)", true, true, true},
        {"WRITE_DAC", L"O:BAD:(A;;0x40000;;;WD)", true, true, true},
        {"WRITE_OWNER", L"O:BAD:(A;;0x80000;;;WD)", true, true, true},
        {"FILE_ADD_FILE", L"O:BAD:(A;;0x2;;;WD)", false, false, true},
        {"FILE_ADD_SUBDIRECTORY", L"O:BAD:(A;;0x4;;;WD)", false, false, true},
        {"everything but changing rights", L"O:BAD:(A;;0x1201bf;;;WD)", false, false, true},
        {"CREATOR OWNER on the folder itself", L"O:BAD:(A;;GA;;;CO)", true, true, true},
        {"empty DACL", L"O:BAD:", false, false, false},
        {"the folders the install makes", L"O:BA" + std::wstring(kAdminOnlyFolderSddl), false, false, false},
    };
    // The running user's SID: its ownership and its own allow entries do not count as somebody
    // else's.
    const LocalMemory<void> user = Sid(kUser);
    ASSERT_TRUE(user.Valid());
    for (const Case& c : cases) {
        const SecurityDescriptor descriptor(c.sddl.c_str());
        ASSERT_TRUE(descriptor.Valid()) << c.what;
        // The same descriptor is judged under all three folder roles, so each case covers each
        // role.
        EXPECT_EQ(OthersCanChange(descriptor.Get(), user.Get(), FolderRole::Root), c.root) << c.what << ", root";
        EXPECT_EQ(OthersCanChange(descriptor.Get(), user.Get(), FolderRole::Ancestor), c.ancestor) << c.what;
        EXPECT_EQ(OthersCanChange(descriptor.Get(), user.Get(), FolderRole::ReusedFolder), c.reused)
            << c.what << ", reused";
    }
    // A NULL DACL lets everyone do everything. Made directly: Wine reads the SDDL
    // "D:NO_ACCESS_CONTROL" as an empty DACL, which lets nobody do anything.
    const SecurityDescriptor administrators(L"O:BA");
    ASSERT_TRUE(administrators.Valid());
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    ASSERT_TRUE(GetSecurityDescriptorOwner(administrators.Get(), &owner, &defaulted));
    // An absolute descriptor built in place. Its owner pointer points into the administrators
    // descriptor, which must outlive it.
    SECURITY_DESCRIPTOR nullDacl = {};
    ASSERT_TRUE(InitializeSecurityDescriptor(&nullDacl, SECURITY_DESCRIPTOR_REVISION));
    ASSERT_TRUE(SetSecurityDescriptorOwner(&nullDacl, owner, FALSE));
    // The DACL is present but null, and every role must count this as changeable by others.
    ASSERT_TRUE(SetSecurityDescriptorDacl(&nullDacl, TRUE, nullptr, FALSE));
    for (const FolderRole role : {FolderRole::Root, FolderRole::Ancestor, FolderRole::ReusedFolder}) {
        EXPECT_TRUE(OthersCanChange(&nullDacl, user.Get(), role)) << "NULL DACL, role " << static_cast<int>(role);
    }
    // Administrators own it, but the descriptor carries no DACL at all, and that is judged as
    // changeable by others as well.
    EXPECT_TRUE(OthersCanChange(administrators.Get(), user.Get(), FolderRole::Root)) << "no DACL at all";

    // Without a running user, the user's own folder is somebody else's.
    const SecurityDescriptor own((L"O:" + kUser + L"D:(A;;FA;;;" + kUser + L")").c_str());
    // With a null user SID, the owner kUser is no longer the running user, so the Ancestor role
    // rejects the folder.
    EXPECT_TRUE(OthersCanChange(own.Get(), nullptr, FolderRole::Ancestor));
}

// A DLL or the kept copy stays as it is, and --verify vouches for it, only when nobody but
// SYSTEM, Administrators, TrustedInstaller and the running user owns it or may change it.
TEST(OthersCanChange, AFileIsJudgedByItsOwnOwnerAndEntries) {
    // Files are judged with the single role FolderRole::File. Either of two things makes a file
    // changeable by others: an owner outside SYSTEM, Administrators, TrustedInstaller and the
    // running user, or an allow entry that lets another account write, append, change attributes,
    // delete or re-permit it. Read and execute rights do not, and neither do inherit-only entries
    // or deny entries.
    const std::vector<std::pair<std::wstring, bool>> cases = {
        {L"O:BA" + std::wstring(kAdminOnlyFileSddl), false},  // as the install writes it
        {L"O:SYD:P(A;;FA;;;SY)(A;;FA;;;BA)", false},
        {L"O:" + kTrustedInstaller + L"D:(A;;FA;;;" + kTrustedInstaller + L")(A;;0x1200a9;;;BU)", false},
        {L"O:" + kUser + L"D:(A;;FA;;;SY)(A;;FA;;;" + kUser + L")(A;;0x1200a9;;;WD)", false},  // Wine: the user's
        {L"O:BAD:(A;;FA;;;BA)(A;OICIIO;GA;;;WD)", false},  // inherit-only: not the file's own
        {L"O:BAD:(D;;FA;;;WD)(A;;FA;;;BA)", false},
        {L"O:BAD:", false},
        // Another owner may give themselves any right.
        {L"O:" + kOther + L"D:(A;;FA;;;SY)(A;;FA;;;BA)", true},
        {L"O:AND:(A;;FA;;;SY)(A;;FA;;;AN)(A;;0x1200a9;;;WD)", true},  // Wine: another Unix user's
        {L"D:(A;;FA;;;BA)", true},                                    // no owner
        // Somebody else may write, delete or re-permit it.
        {L"O:" + kUser + L"D:(A;;FA;;;SY)(A;;FA;;;" + kUser + L")(A;;0x1301ff;;;WD)", true},  // Wine: mode 0666
        {L"O:BAD:(A;;FA;;;BA)(A;ID;0x1301bf;;;AU)", true},  // inherited below C:\ (Modify)
        {L"O:BAD:(A;;FA;;;BA)(A;;0x2;;;BU)", true},         // FILE_WRITE_DATA
        {L"O:BAD:(A;;FA;;;BA)(A;;0x4;;;BU)", true},         // FILE_APPEND_DATA
        {L"O:BAD:(A;;FA;;;BA)(A;;0x100;;;BU)", true},       // FILE_WRITE_ATTRIBUTES
        {L"O:BAD:(A;;FA;;;BA)(A;;0x10000;;;BU)", true},     // DELETE
        {L"O:BAD:(A;;FA;;;BA)(A;;0x40000;;;BU)", true},     // WRITE_DAC
        {L"O:BAD:(A;;FA;;;BA)(A;;0x80000;;;BU)", true},     // WRITE_OWNER
        {L"O:BAD:(A;;FA;;;BA)(A;;GW;;;BU)", true},
        {L"O:BAD:(A;;FA;;;BA)(A;;FA;;;" + kOther + L")", true},
        {L"O:BAD:(A;;GA;;;CO)", true},  // CREATOR OWNER on the file itself
    };
    const LocalMemory<void> user = Sid(kUser);
    ASSERT_TRUE(user.Valid());
    for (const auto& [sddl, others] : cases) {
        const SecurityDescriptor descriptor(sddl.c_str());
        ASSERT_TRUE(descriptor.Valid()) << WideToUtf8(sddl.c_str());
        EXPECT_EQ(OthersCanChange(descriptor.Get(), user.Get(), FolderRole::File), others) << WideToUtf8(sddl.c_str());
    }
}

TEST(AdminOnlyFolder, SddlRoundTripsAndNamesWhoGetsWhat) {
    const std::wstring sddl = std::wstring(kAdminOnlyFolderSddl);
    // Pinning the exact text makes any change to the folder DACL fail here. Every entry carries
    // OICI, so files and subfolders made inside the folder take it on.
    EXPECT_EQ(sddl, L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)(A;OICI;0x1200a9;;;AC)");
    const SecurityDescriptor descriptor(sddl.c_str());
    ASSERT_TRUE(descriptor.Valid());
    wchar_t* text = nullptr;
    // Converting back with only the DACL must give the same text, so the constant is written the
    // way Windows writes it and parses with nothing lost.
    ASSERT_TRUE(ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor.Get(), SDDL_REVISION_1,
                                                                     DACL_SECURITY_INFORMATION, &text, nullptr));
    const LocalMemory<wchar_t> owned(text);
    EXPECT_EQ(std::wstring(text), sddl);
}

// Every DLL gets this DACL when it is written, so that nothing its folder hands down reaches it.
// Wine keeps no DACL on files: the descriptor that the writer passes is what can be tested.
TEST(AdminOnlyFile, SddlRoundTripsProtectedAndInheritsNothing) {
    const std::wstring sddl = std::wstring(kAdminOnlyFileSddl);
    // Unlike the folder constant, no entry carries OI or CI, since a file has nothing to hand
    // down.
    EXPECT_EQ(sddl, L"D:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;0x1200a9;;;BU)(A;;0x1200a9;;;AC)");
    const SecurityDescriptor descriptor(sddl.c_str());
    ASSERT_TRUE(descriptor.Valid());
    // The "P" after "D:" is what must set SE_DACL_PROTECTED, which is read next.
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(GetSecurityDescriptorControl(descriptor.Get(), &control, &revision));
    EXPECT_NE(control & SE_DACL_PROTECTED, 0) << "a DACL that is not protected takes in what the folder hands down";
    wchar_t* text = nullptr;
    ASSERT_TRUE(ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor.Get(), SDDL_REVISION_1,
                                                                     DACL_SECURITY_INFORMATION, &text, nullptr));
    const LocalMemory<wchar_t> owned(text);
    EXPECT_EQ(std::wstring(text), sddl);
    const LocalMemory<void> user = Sid(kUser);
    // With Administrators as owner, the file DACL passes even ReusedFolder, the role that also
    // rejects adding files.
    const SecurityDescriptor administratorsOwn((L"O:BA" + sddl).c_str());
    EXPECT_FALSE(OthersCanChange(administratorsOwn.Get(), user.Get(), FolderRole::ReusedFolder));
}

// Wine keeps no DACL: what can be seen is the folder, made alone, and the mode that Wine gives
// it from the descriptor, which lets nobody else change it.
TEST(CreateAdminOnlyFolder, CreatesOneFolderThatOthersCannotChange) {
    ZmTest::TempDir base;
    const fs::path folder = base.Path() / L"made";
    // The parent exists, so exactly one folder is made.
    ASSERT_TRUE(CreateAdminOnlyFolder(folder).HasValue());
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(FolderChain().Hold(folder, true).finding, FolderChain::Finding::Safe);

    // A second call fails with ERROR_ALREADY_EXISTS instead of taking over the folder that is
    // already there.
    const Expected<void> again = CreateAdminOnlyFolder(folder);
    ASSERT_TRUE(again.HasError());
    EXPECT_EQ(again.GetError().code, static_cast<unsigned long>(ERROR_ALREADY_EXISTS));
    // Only the last folder is ever made: with its parent missing, the call fails with
    // ERROR_PATH_NOT_FOUND and creates no parent either.
    const Expected<void> noParent = CreateAdminOnlyFolder(base.Path() / L"missing" / L"made");
    ASSERT_TRUE(noParent.HasError());
    EXPECT_EQ(noParent.GetError().code, static_cast<unsigned long>(ERROR_PATH_NOT_FOUND));
    EXPECT_FALSE(fs::exists(base.Path() / L"missing"));
}
