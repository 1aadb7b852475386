// The force-feedback state of the devices that DirectInput has announced through
// IDirectInputEffectDriver::DeviceID, keyed by the device ID (dwID): gain, pause and actuator
// state, and the table of downloaded effects with their handles.
//
// There is no hardware behind it and no playback clock: a started effect counts as playing
// until it is stopped (StopEffect, a solo start of another effect, DISFFC_STOPALL or
// DISFFC_RESET), whatever its duration and iteration count. A paused device keeps its
// effects playing; they resume with DISFFC_CONTINUE.
//
// Not thread-safe: the owner serialises the calls.
#pragma once

#include <dinput.h>
#include <dinputd.h>
#include <windows.h>

#include <map>

#include "effect_params.h"

namespace Vexa::Zephronix::Driver {

class DeviceTable {
public:
    static constexpr DWORD kMaxEffects = 64;  // per device

    // DeviceID: access to a device begins (keeping what it had if it is known) or ends.
    void Open(DWORD id, DWORD directInputVersion, DWORD internalId);
    HRESULT Close(DWORD id);

    HRESULT SetGain(DWORD id, DWORD gain);
    HRESULT Command(DWORD id, DWORD command);
    HRESULT State(DWORD id, DIDEVICESTATE& state) const;
    HRESULT Escape(DWORD id, DWORD handle, DIEFFESCAPE& escape);

    // `handle` is 0 for a new effect (and receives its handle) or the effect to update.
    // Throws std::bad_alloc.
    HRESULT Download(DWORD id, DWORD effectType, DWORD& handle, const DIEFFECT& effect, DWORD flags);
    HRESULT Destroy(DWORD id, DWORD handle);
    HRESULT Start(DWORD id, DWORD handle, DWORD mode, DWORD count);
    HRESULT Stop(DWORD id, DWORD handle);
    HRESULT Status(DWORD id, DWORD handle, DWORD& status) const;

private:
    struct Effect {
        DWORD type = 0;
        EffectParams params;
        bool playing = false;
        DWORD iterations = 0;
    };

    struct Device {
        DWORD directInputVersion = 0;
        DWORD internalId = 0;
        DWORD gain = DI_FFNOMINALMAX;
        bool paused = false;
        bool actuatorsOn = true;
        DWORD lastHandle = 0;
        std::map<DWORD, Effect> effects;
    };

    Device* Find(DWORD id);
    const Device* Find(DWORD id) const;

    std::map<DWORD, Device> devices_;
};

}  // namespace Vexa::Zephronix::Driver
