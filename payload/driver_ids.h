// Identifiers that the Zephronix effect driver publishes: its class ID, the effect type IDs
// that DirectInput passes to DownloadEffect (the dwEffectId of the device's effect list in
// the registry), and the driver-specific Escape commands.
#pragma once

#include <windows.h>

#include "shared_with_driver/driver_class_id.h"

namespace Vexa::Zephronix::Driver {

// The class ID, shared with the utility that registers and finds the driver.
inline constexpr const CLSID& kClsidEffectDriver = Vexa::Zephronix::kDriverClassId;
inline constexpr const wchar_t* kClsidEffectDriverText = Vexa::Zephronix::kDriverClassIdText;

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

}  // namespace Vexa::Zephronix::Driver
