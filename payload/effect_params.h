// The parameters of one downloaded effect, as DirectInput describes them in a DIEFFECT, and
// their validation. A download names the parameters it carries with DIEP_* flags; the others
// keep their values.
#pragma once

#include <dinput.h>
#include <windows.h>

#include <optional>
#include <vector>

namespace zephronix {

inline constexpr DWORD kMaxAxes = 8;

struct EffectParams {
    DWORD duration = INFINITE;
    DWORD sample_period = 0;
    DWORD gain = DI_FFNOMINALMAX;
    DWORD trigger_button = DIEB_NOTRIGGER;
    DWORD trigger_repeat_interval = 0;
    DWORD start_delay = 0;
    DWORD coordinates = 0;  // DIEFF_CARTESIAN, DIEFF_POLAR or DIEFF_SPHERICAL
    std::vector<DWORD> axes;
    std::vector<LONG> direction;
    std::optional<DIENVELOPE> envelope;
    std::vector<BYTE> type_specific;
};

// Whether the driver knows this effect type (see driver_ids.h).
bool is_supported_effect_type(DWORD effect_type);

// Applies the parameters of `effect` that `flags` (DIEP_*) names to `params`. Checks them
// first: on an error `params` is left as it was. Throws std::bad_alloc.
HRESULT apply_effect_params(DWORD effect_type, const DIEFFECT& effect, DWORD flags, EffectParams& params);

}  // namespace zephronix
