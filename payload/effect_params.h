// The parameters of one downloaded effect, as DirectInput describes them in a DIEFFECT, and
// their validation. A download names the parameters it carries with DIEP_* flags; the others
// keep their values.
#pragma once

#include <dinput.h>
#include <windows.h>

#include <optional>
#include <vector>

namespace Vexa::Zephronix::Driver {

inline constexpr DWORD kMaxAxes = 8;

struct EffectParams {
    DWORD duration = INFINITE;
    DWORD samplePeriod = 0;
    DWORD gain = DI_FFNOMINALMAX;
    DWORD triggerButton = DIEB_NOTRIGGER;
    DWORD triggerRepeatInterval = 0;
    DWORD startDelay = 0;
    DWORD coordinates = 0;  // DIEFF_CARTESIAN, DIEFF_POLAR or DIEFF_SPHERICAL
    std::vector<DWORD> axes;
    std::vector<LONG> direction;
    std::optional<DIENVELOPE> envelope;
    std::vector<BYTE> typeSpecific;
};

// Whether the driver knows this effect type (see driver_ids.h).
bool IsSupportedEffectType(DWORD effectType);

// Applies the parameters of `effect` that `flags` (DIEP_*) names to `params`. Checks them
// first: on an error `params` is left as it was. Throws std::bad_alloc.
HRESULT ApplyEffectParams(DWORD effectType, const DIEFFECT& effect, DWORD flags, EffectParams& params);

}  // namespace Vexa::Zephronix::Driver
