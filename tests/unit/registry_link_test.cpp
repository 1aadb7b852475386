#include "core/registry_link.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/key_take_back.h"
#include "core/machine_key.h"
#include "core/security_descriptor.h"
#include "shared_with_driver/unique_resource.h"

using namespace Vexa::Zephronix;

namespace {

constexpr wchar_t kRoot[] = L"SOFTWARE\\zm_unit_registry_link";
const std::wstring kTarget = std::wstring(kRoot) + L"\\Target";  // what the links name

std::wstring Below(const wchar_t* name) { return std::wstring(kRoot) + L"\\" + name; }

void SetText(const std::wstring& path, const wchar_t* text) {
    RegistryKey key;
    RemovedLinks links;
    ASSERT_EQ(CreateMachineKey(path.c_str(), KEY_ALL_ACCESS, key, links), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key.Get(), L"Kept", 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                             static_cast<DWORD>((wcslen(text) + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
}

// PATH made a link to the target, as whoever may make keys below its parent can.
void MakeLink(const std::wstring& path) {
    RegistryKey key;
    ASSERT_EQ(
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, REG_OPTION_VOLATILE | REG_OPTION_CREATE_LINK,
                        KEY_WRITE | KEY_CREATE_LINK | KEY_WOW64_64KEY, nullptr, key.Receive(), nullptr),
        ERROR_SUCCESS);
    const std::wstring target = L"\\Registry\\Machine\\" + kTarget;
    ASSERT_EQ(RegSetValueExW(key.Get(), L"SymbolicLinkValue", 0, REG_LINK, reinterpret_cast<const BYTE*>(target.data()),
                             static_cast<DWORD>(target.size() * sizeof(wchar_t))),
              ERROR_SUCCESS);
}

bool IsLinkAt(const std::wstring& path) {
    RegistryKey key;
    return RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), REG_OPTION_OPEN_LINK, KEY_QUERY_VALUE | KEY_WOW64_64KEY,
                         key.Receive()) == ERROR_SUCCESS &&
           IsRegistryLink(key.Get());
}

// Whether the target is whole: its value and its subkey's.
bool TargetWhole() {
    RegistryKey key;
    wchar_t text[32] = {};
    DWORD size = sizeof text - sizeof(wchar_t);
    return RegOpenKeyExW(HKEY_LOCAL_MACHINE, (kTarget + L"\\Inner").c_str(), 0, KEY_READ | KEY_WOW64_64KEY,
                         key.Receive()) == ERROR_SUCCESS &&
           RegQueryValueExW(key.Get(), L"Kept", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size) ==
               ERROR_SUCCESS &&
           std::wstring(text) == L"inner";
}

// The key at PATH given the owner and DACL of SDDL.
void Secure(const std::wstring& path, const wchar_t* sddl) {
    const SecurityDescriptor descriptor(sddl);
    ASSERT_TRUE(descriptor.Valid());
    RegistryKey key;
    ASSERT_EQ(
        RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, WRITE_DAC | WRITE_OWNER | KEY_WOW64_64KEY, key.Receive()),
        ERROR_SUCCESS);
    ASSERT_EQ(RegSetKeySecurity(key.Get(), OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, descriptor.Get()),
              ERROR_SUCCESS);
}

class RegistryLinks : public ::testing::Test {
protected:
    void SetUp() override {
        Clean();
        SetText(kTarget + L"\\Inner", L"inner");
    }
    void TearDown() override { Clean(); }
    static void Clean() {
        RemovedLinks links;
        DeleteMachineKey(kRoot, links);
    }
};

// A link where a key of the run's own should be is neither read through nor deleted through: it
// goes as a link, and what it names stays whole. Each key that locks administrators out (its
// owner or DACL somebody else's) is taken back before it goes.
TEST_F(RegistryLinks, AreRemovedAsLinksAndWhatTheyNameStays) {
    SetText(Below(L"Tree\\Sub"), L"sub");
    MakeLink(Below(L"Tree\\Sub\\Link"));
    MakeLink(Below(L"Top"));

    RegistryKey opened;
    EXPECT_EQ(OpenMachineKey(Below(L"Top").c_str(), KEY_READ, opened), ERROR_FILE_NOT_FOUND);

    struct Case {
        const wchar_t* what;
        std::wstring path;
        std::vector<std::wstring> links;
    };
    const Case cases[] = {
        {L"a tree with a link deep in it", Below(L"Tree"), {Below(L"Tree\\Sub\\Link")}},
        {L"a link itself", Below(L"Top"), {Below(L"Top")}},
    };
    for (const Case& c : cases) {
        RemovedLinks links;
        EXPECT_EQ(DeleteMachineKey(c.path.c_str(), links), ERROR_SUCCESS) << c.what;
        EXPECT_EQ(links, c.links) << c.what;
        EXPECT_EQ(OpenMachineKey(c.path.c_str(), KEY_READ, opened), ERROR_FILE_NOT_FOUND) << c.what;
        EXPECT_FALSE(IsLinkAt(c.path)) << c.what;
        EXPECT_TRUE(TargetWhole()) << c.what;
    }

    // A key made where a link stands replaces the link, not what it names.
    MakeLink(Below(L"Top"));
    RemovedLinks links;
    RegistryKey made;
    ASSERT_EQ(CreateMachineKey(Below(L"Top").c_str(), KEY_ALL_ACCESS, made, links), ERROR_SUCCESS);
    EXPECT_EQ(links, std::vector<std::wstring>{Below(L"Top")});
    EXPECT_FALSE(IsRegistryLink(made.Get()));
    EXPECT_TRUE(TargetWhole());
}

TEST_F(RegistryLinks, KeysThatLockAdministratorsOutAreTakenBackAndDeleted) {
    // Owners that Wine's token holds: it knows no privilege to take ownership, so a key of an owner
    // outside the token with such a DACL could not be taken back here (on Windows it can).
    for (const wchar_t* sddl : {L"O:BUD:P(D;;KA;;;BA)(A;;KA;;;BU)", L"O:BAD:P"}) {
        SetText(Below(L"Locked\\Below"), L"locked");
        Secure(Below(L"Locked\\Below"), sddl);
        Secure(Below(L"Locked"), sddl);
        RegistryKey key;
        ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, Below(L"Locked").c_str(), 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY,
                                key.Receive()),
                  ERROR_ACCESS_DENIED);

        RegistryKey root;
        ASSERT_EQ(OpenMachineKey(kRoot, KEY_READ, root), ERROR_SUCCESS);
        EXPECT_EQ(TakeBackKey(root.Get(), L"Locked"), ERROR_SUCCESS) << sddl;
        EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, Below(L"Locked").c_str(), 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY,
                                key.Receive()),
                  ERROR_SUCCESS);
        key = RegistryKey();

        RemovedLinks links;
        EXPECT_EQ(DeleteMachineKey(Below(L"Locked").c_str(), links), ERROR_SUCCESS) << sddl;
        EXPECT_EQ(OpenMachineKey(Below(L"Locked").c_str(), KEY_READ, key), ERROR_FILE_NOT_FOUND) << sddl;
    }
}

}  // namespace
