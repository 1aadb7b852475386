/*
 * Validates a DIEFFECT against the DIEP_ flags of a download and merges the named fields into an
 * EffectParams. ApplyEffectParams runs every check before touching anything, builds the result in
 * a copy, and moves it into params only at the end. A rejected call therefore leaves params
 * unchanged. The helpers decide which type-specific block sizes each effect type accepts, relying
 * on driver_ids.h numbering the condition effects as the contiguous range Spring to Friction.
 */
#include "effect_params.h"

#include <utility>

#include "driver_ids.h"

namespace Vexa::Zephronix::Driver {
namespace {

// Size of the type-specific block that an effect type takes, or 0 for the condition
// effects, which take one DICONDITION per axis (or a single one for all axes).
DWORD TypeSpecificSize(DWORD effectType) {
    switch (effectType) {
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

bool IsCondition(DWORD effectType) { return effectType >= kEffectSpring && effectType <= kEffectFriction; }

bool ValidTypeSpecific(DWORD effectType, DWORD bytes, DWORD axisCount) {
    if (IsCondition(effectType)) {
        // Example: DICONDITION is 24 bytes. With 2 axes, 24 bytes (one condition) or 48 bytes
        // (two) pass, while 36 bytes fail the remainder test.
        const auto count = static_cast<DWORD>(bytes / sizeof(DICONDITION));
        return bytes % sizeof(DICONDITION) == 0 && (count == 1 || count == axisCount);
    }
    return bytes == TypeSpecificSize(effectType);
}

bool ValidCoordinates(DWORD flags) {
    const DWORD system = flags & (DIEFF_CARTESIAN | DIEFF_POLAR | DIEFF_SPHERICAL);
    // Exactly one coordinate-system bit must be set. No bit, or two bits together, fail.
    return system == DIEFF_CARTESIAN || system == DIEFF_POLAR || system == DIEFF_SPHERICAL;
}

}  // namespace

bool IsSupportedEffectType(DWORD effectType) {
    return effectType >= kEffectConstantForce && effectType <= kEffectFriction;
}

HRESULT ApplyEffectParams(DWORD effectType, const DIEFFECT& effect, DWORD flags, EffectParams& params) {
    // A DirectX 5 caller's structure ends before dwStartDelay.
    const bool hasStartDelay = effect.dwSize == sizeof(DIEFFECT);
    // Only the two known structure sizes pass. Any other dwSize is refused before fields beyond
    // the smaller size are read.
    if (!hasStartDelay && effect.dwSize != sizeof(DIEFFECT_DX5)) {
        return DIERR_INVALIDPARAM;
    }
    if ((flags & DIEP_STARTDELAY) != 0 && !hasStartDelay) {
        return DIERR_INVALIDPARAM;
    }
    // Direction values are read per axis using cAxes, so a direction also needs a valid axis count
    // between 1 and kMaxAxes.
    if ((flags & (DIEP_AXES | DIEP_DIRECTION)) != 0 &&
        (effect.cAxes == 0 || effect.cAxes > kMaxAxes || effect.rgdwAxes == nullptr)) {
        return DIERR_INVALIDPARAM;
    }
    if ((flags & DIEP_GAIN) != 0 && effect.dwGain > DI_FFNOMINALMAX) {
        return DIERR_INVALIDPARAM;
    }
    if ((flags & DIEP_DIRECTION) != 0 && (effect.rglDirection == nullptr || !ValidCoordinates(effect.dwFlags))) {
        return DIERR_INVALIDPARAM;
    }
    if ((flags & DIEP_ENVELOPE) != 0 && effect.lpEnvelope != nullptr &&
        effect.lpEnvelope->dwSize != sizeof(DIENVELOPE)) {
        return DIERR_INVALIDPARAM;
    }
    if ((flags & DIEP_TYPESPECIFICPARAMS) != 0) {
        // When this download carries no axes, the count of axes already stored is used instead.
        // For a new effect, Download always requires DIEP_AXES.
        const DWORD axisCount = (flags & DIEP_AXES) != 0 ? effect.cAxes : static_cast<DWORD>(params.axes.size());
        if (effect.lpvTypeSpecificParams == nullptr ||
            !ValidTypeSpecific(effectType, effect.cbTypeSpecificParams, axisCount)) {
            return DIERR_INVALIDPARAM;
        }
    }

    EffectParams updated = params;
    if ((flags & DIEP_DURATION) != 0) {
        updated.duration = effect.dwDuration;
    }
    if ((flags & DIEP_SAMPLEPERIOD) != 0) {
        updated.samplePeriod = effect.dwSamplePeriod;
    }
    if ((flags & DIEP_GAIN) != 0) {
        updated.gain = effect.dwGain;
    }
    if ((flags & DIEP_TRIGGERBUTTON) != 0) {
        updated.triggerButton = effect.dwTriggerButton;
    }
    if ((flags & DIEP_TRIGGERREPEATINTERVAL) != 0) {
        updated.triggerRepeatInterval = effect.dwTriggerRepeatInterval;
    }
    if ((flags & DIEP_STARTDELAY) != 0) {
        updated.startDelay = effect.dwStartDelay;
    }
    if ((flags & DIEP_AXES) != 0) {
        updated.axes.assign(effect.rgdwAxes, effect.rgdwAxes + effect.cAxes);
    }
    if ((flags & DIEP_DIRECTION) != 0) {
        updated.coordinates = effect.dwFlags & (DIEFF_CARTESIAN | DIEFF_POLAR | DIEFF_SPHERICAL);
        updated.direction.assign(effect.rglDirection, effect.rglDirection + effect.cAxes);
    }
    if ((flags & DIEP_ENVELOPE) != 0) {
        // DIEP_ENVELOPE with a null lpEnvelope removes the stored envelope instead of leaving it
        // in place.
        if (effect.lpEnvelope != nullptr) {
            updated.envelope = *effect.lpEnvelope;
        } else {
            updated.envelope.reset();
        }
    }
    if ((flags & DIEP_TYPESPECIFICPARAMS) != 0) {
        const auto* bytes = static_cast<const BYTE*>(effect.lpvTypeSpecificParams);
        updated.typeSpecific.assign(bytes, bytes + effect.cbTypeSpecificParams);
    }
    params = std::move(updated);
    return DI_OK;
}

}  // namespace Vexa::Zephronix::Driver
