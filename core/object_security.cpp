/*
 * Copies an object's owner SID into plain bytes and lists a DACL's granting entries, with their
 * masks mapped through the object's generic mapping. Callers can then compare who may do what
 * without holding the security descriptor.
 */
#include "core/object_security.h"

#include <aclapi.h>

#include "shared_with_driver/unique_resource.h"

namespace Vexa::Zephronix {

std::vector<BYTE> OwnerOf(HANDLE object, SE_OBJECT_TYPE type) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(object, type, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr, &descriptor) !=
        ERROR_SUCCESS) {
        return {};
    }
    // The owner points into the descriptor that GetSecurityInfo allocated, so it is copied out
    // before this frees it on return.
    const LocalMemory<void> owned(descriptor);
    if (owner == nullptr || !IsValidSid(owner)) {
        return {};
    }
    const auto* bytes = static_cast<const BYTE*>(owner);
    // GetLengthSid is called only after IsValidSid, so the length is that of a well-formed SID.
    return std::vector<BYTE>(bytes, bytes + GetLengthSid(owner));
}

std::optional<std::vector<AllowEntry>> AllowEntries(PACL dacl, GENERIC_MAPPING mapping) {
    std::vector<AllowEntry> entries;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* entry = nullptr;
        if (!GetAce(dacl, i, &entry)) {
            return std::nullopt;
        }
        const auto* header = static_cast<const ACE_HEADER*>(entry);
        // Every kind of allow entry keeps its mask right after the header.
        PSID sid = nullptr;
        switch (header->AceType) {
            case ACCESS_ALLOWED_ACE_TYPE:
            case ACCESS_ALLOWED_CALLBACK_ACE_TYPE:
                sid = &static_cast<ACCESS_ALLOWED_ACE*>(entry)->SidStart;
                break;
            case ACCESS_ALLOWED_COMPOUND_ACE_TYPE:
            case ACCESS_ALLOWED_OBJECT_ACE_TYPE:
            case ACCESS_ALLOWED_CALLBACK_OBJECT_ACE_TYPE:
                break;  // not made for files, folders or keys: its SID is not looked for
            default:
                continue;
        }
        ACCESS_MASK mask = static_cast<ACCESS_ALLOWED_ACE*>(entry)->Mask;
        // Mapping turns GENERIC_READ and the like into the object's specific rights, so masks from
        // different entries compare bit by bit.
        MapGenericMask(&mask, &mapping);
        entries.push_back(AllowEntry{sid, mask, header->AceFlags});
    }
    return entries;
}

}  // namespace Vexa::Zephronix
