// Identifiers that the Zephronix effect driver publishes: its class ID, the effect type IDs
// that DirectInput passes to DownloadEffect (the dwEffectId of the device's effect list in
// the registry), and the driver-specific Escape commands.
#pragma once

#include <windows.h>

namespace zephronix {

// {4c7a2e91-5b3d-4f08-9e6a-d21b7c4f3a85}
inline constexpr CLSID kClsidEffectDriver = {
    0x4c7a2e91, 0x5b3d, 0x4f08, {0x9e, 0x6a, 0xd2, 0x1b, 0x7c, 0x4f, 0x3a, 0x85}};
inline constexpr wchar_t kClsidEffectDriverText[] = L"{4c7a2e91-5b3d-4f08-9e6a-d21b7c4f3a85}";

// Effect types, as listed under the device's OEMForceFeedback\Effects key.
enum EffectType : DWORD {
    kEffectConstantForce = 1,
    kEffectRampForce = 2,
    kEffectSquare = 3,
    kEffectSine = 4,
    kEffectTriangle = 5,
    kEffectSawtoothUp = 6,
    kEffectSawtoothDown = 7,
    kEffectSpring = 8,
    kEffectDamper = 9,
    kEffectInertia = 10,
    kEffectFriction = 11,
};

// Escape commands (DIEFFESCAPE::dwCommand), sent to the device (effect handle 0).
enum EscapeCommand : DWORD {
    // Output: one DWORD, the device gain last set through SetGain (0 to DI_FFNOMINALMAX).
    kEscapeGetDeviceGain = 1,
};

// Version reported by GetVersions: major in the high word, minor in the low word.
inline constexpr DWORD kDriverVersion = 0x00010000;

}  // namespace zephronix
