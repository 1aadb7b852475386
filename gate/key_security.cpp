#include "gate/key_security.h"

#include <vector>

#include "core/administration.h"
#include "core/object_security.h"
#include "shared_with_driver/grow_buffer.h"

namespace Vexa::Zephronix {

namespace {

// What lets its holder change what the key says, or who may.
constexpr ACCESS_MASK kChangingRights =
    KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | DELETE | WRITE_DAC | WRITE_OWNER;

// What is read of the key's security.
constexpr SECURITY_INFORMATION kWanted = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;

}  // namespace

bool OthersCanWriteKey(HKEY key) {
    std::vector<std::uint8_t> buffer;
    if (GrowBytes(buffer, [key](BYTE* data, DWORD& size) { return RegGetKeySecurity(key, kWanted, data, &size); }) !=
        ERROR_SUCCESS) {
        return true;
    }
    const PSECURITY_DESCRIPTOR descriptor = buffer.data();
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    if (!GetSecurityDescriptorOwner(descriptor, &owner, &defaulted) || owner == nullptr ||
        !IsSystemOrAdministrators(owner)) {
        return true;
    }
    BOOL present = FALSE;
    PACL dacl = nullptr;
    if (!GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted) || !present || dacl == nullptr) {
        return true;  // no DACL: everyone may do everything
    }
    const auto entries = AllowEntries(dacl, {KEY_READ, KEY_WRITE, KEY_EXECUTE, KEY_ALL_ACCESS});
    if (!entries) {
        return true;
    }
    for (const AllowEntry& entry : *entries) {
        if ((entry.flags & INHERIT_ONLY_ACE) != 0) {
            continue;  // for subkeys made later, not this key
        }
        if ((entry.mask & kChangingRights) != 0 && (entry.sid == nullptr || !IsSystemOrAdministrators(entry.sid))) {
            return true;
        }
    }
    return false;
}

}  // namespace Vexa::Zephronix
