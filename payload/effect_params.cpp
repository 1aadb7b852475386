#include "effect_params.h"

#include <utility>

#include "driver_ids.h"

namespace zephronix {
namespace {

// Size of the type-specific block that an effect type takes, or 0 for the condition
// effects, which take one DICONDITION per axis (or a single one for all axes).
DWORD type_specific_size(DWORD effect_type) {
    switch (effect_type) {
        case kEffectConstantForce:
            return sizeof(DICONSTANTFORCE);
        case kEffectRampForce:
            return sizeof(DIRAMPFORCE);
        case kEffectSquare:
        case kEffectSine:
        case kEffectTriangle:
        case kEffectSawtoothUp:
        case kEffectSawtoothDown:
            return sizeof(DIPERIODIC);
        default:
            return 0;
    }
}

bool is_condition(DWORD effect_type) { return effect_type >= kEffectSpring && effect_type <= kEffectFriction; }

bool valid_type_specific(DWORD effect_type, DWORD bytes, DWORD axis_count) {
    if (is_condition(effect_type)) {
        const auto count = static_cast<DWORD>(bytes / sizeof(DICONDITION));
        return bytes % sizeof(DICONDITION) == 0 && (count == 1 || count == axis_count);
    }
    return bytes == type_specific_size(effect_type);
}

bool valid_coordinates(DWORD flags) {
    const DWORD system = flags & (DIEFF_CARTESIAN | DIEFF_POLAR | DIEFF_SPHERICAL);
    return system == DIEFF_CARTESIAN || system == DIEFF_POLAR || system == DIEFF_SPHERICAL;
}

}  // namespace

bool is_supported_effect_type(DWORD effect_type) {
    return effect_type >= kEffectConstantForce && effect_type <= kEffectFriction;
}

HRESULT apply_effect_params(DWORD effect_type, const DIEFFECT& effect, DWORD flags, EffectParams& params) {
    // A DirectX 5 caller's structure ends before dwStartDelay.
    const bool has_start_delay = effect.dwSize == sizeof(DIEFFECT);
    if (!has_start_delay && effect.dwSize != sizeof(DIEFFECT_DX5)) {
        return DIERR_INVALIDPARAM;
    }
    if ((flags & DIEP_STARTDELAY) != 0 && !has_start_delay) {
        return DIERR_INVALIDPARAM;
    }
    if ((flags & (DIEP_AXES | DIEP_DIRECTION)) != 0 &&
        (effect.cAxes == 0 || effect.cAxes > kMaxAxes || effect.rgdwAxes == nullptr)) {
        return DIERR_INVALIDPARAM;
    }
    if ((flags & DIEP_GAIN) != 0 && effect.dwGain > DI_FFNOMINALMAX) {
        return DIERR_INVALIDPARAM;
    }
    if ((flags & DIEP_DIRECTION) != 0 && (effect.rglDirection == nullptr || !valid_coordinates(effect.dwFlags))) {
        return DIERR_INVALIDPARAM;
    }
    if ((flags & DIEP_ENVELOPE) != 0 && effect.lpEnvelope != nullptr &&
        effect.lpEnvelope->dwSize != sizeof(DIENVELOPE)) {
        return DIERR_INVALIDPARAM;
    }
    if ((flags & DIEP_TYPESPECIFICPARAMS) != 0) {
        const DWORD axis_count = (flags & DIEP_AXES) != 0 ? effect.cAxes : static_cast<DWORD>(params.axes.size());
        if (effect.lpvTypeSpecificParams == nullptr ||
            !valid_type_specific(effect_type, effect.cbTypeSpecificParams, axis_count)) {
            return DIERR_INVALIDPARAM;
        }
    }

    EffectParams updated = params;
    if ((flags & DIEP_DURATION) != 0) {
        updated.duration = effect.dwDuration;
    }
    if ((flags & DIEP_SAMPLEPERIOD) != 0) {
        updated.sample_period = effect.dwSamplePeriod;
    }
    if ((flags & DIEP_GAIN) != 0) {
        updated.gain = effect.dwGain;
    }
    if ((flags & DIEP_TRIGGERBUTTON) != 0) {
        updated.trigger_button = effect.dwTriggerButton;
    }
    if ((flags & DIEP_TRIGGERREPEATINTERVAL) != 0) {
        updated.trigger_repeat_interval = effect.dwTriggerRepeatInterval;
    }
    if ((flags & DIEP_STARTDELAY) != 0) {
        updated.start_delay = effect.dwStartDelay;
    }
    if ((flags & DIEP_AXES) != 0) {
        updated.axes.assign(effect.rgdwAxes, effect.rgdwAxes + effect.cAxes);
    }
    if ((flags & DIEP_DIRECTION) != 0) {
        updated.coordinates = effect.dwFlags & (DIEFF_CARTESIAN | DIEFF_POLAR | DIEFF_SPHERICAL);
        updated.direction.assign(effect.rglDirection, effect.rglDirection + effect.cAxes);
    }
    if ((flags & DIEP_ENVELOPE) != 0) {
        if (effect.lpEnvelope != nullptr) {
            updated.envelope = *effect.lpEnvelope;
        } else {
            updated.envelope.reset();
        }
    }
    if ((flags & DIEP_TYPESPECIFICPARAMS) != 0) {
        const auto* bytes = static_cast<const BYTE*>(effect.lpvTypeSpecificParams);
        updated.type_specific.assign(bytes, bytes + effect.cbTypeSpecificParams);
    }
    params = std::move(updated);
    return DI_OK;
}

}  // namespace zephronix
