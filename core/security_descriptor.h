#pragma once

#include <windows.h>

#include "shared_with_driver/unique_resource.h"

namespace Vexa::Zephronix {

// A security descriptor made from SDDL text, as ConvertStringSecurityDescriptorToSecurityDescriptorW
// builds it (self-relative), freed when the object goes.
class SecurityDescriptor {
public:
    // Invalid (last error set) when the text is not valid SDDL.
    explicit SecurityDescriptor(const wchar_t* sddl);

    bool Valid() const { return descriptor_.Valid(); }
    PSECURITY_DESCRIPTOR Get() const { return descriptor_.Get(); }

private:
    LocalMemory<void> descriptor_;
};

}  // namespace Vexa::Zephronix
