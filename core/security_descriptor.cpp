/*
 * Builds a self-relative security descriptor from SDDL text; on failure descriptor_ stays empty,
 * which Valid() reports.
 */
#include "core/security_descriptor.h"

#include <sddl.h>

namespace Vexa::Zephronix {

SecurityDescriptor::SecurityDescriptor(const wchar_t* sddl) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr)) {
        descriptor_ = LocalMemory<void>(descriptor);
    }
}

}  // namespace Vexa::Zephronix
