#pragma once

#include <windows.h>

#include <accctrl.h>

#include <optional>
#include <vector>

namespace Vexa::Zephronix {

// The owner of the object open as OBJECT (with READ_CONTROL), a copy of its SID; empty when it
// cannot be read.
std::vector<BYTE> OwnerOf(HANDLE object, SE_OBJECT_TYPE type);

// One entry of a DACL that grants rights.
struct AllowEntry {
    PSID sid = nullptr;    // null for the kinds of entry whose SID is not read: they count as someone else
    ACCESS_MASK mask = 0;  // generic rights mapped to the object's own
    BYTE flags = 0;        // inheritance flags (OBJECT_INHERIT_ACE, INHERIT_ONLY_ACE ...)
};

// The entries of DACL that grant rights, in their order; deny, audit and label entries grant
// nothing and are left out. Nothing when an entry cannot be read. The SIDs point into DACL.
std::optional<std::vector<AllowEntry>> AllowEntries(PACL dacl, GENERIC_MAPPING mapping);

}  // namespace Vexa::Zephronix
