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

namespace zephronix {

class DeviceTable {
public:
    static constexpr DWORD kMaxEffects = 64;  // per device

    // DeviceID: access to a device begins (keeping what it had if it is known) or ends.
    void open(DWORD id, DWORD directinput_version, DWORD internal_id);
    HRESULT close(DWORD id);

    HRESULT set_gain(DWORD id, DWORD gain);
    HRESULT command(DWORD id, DWORD command);
    HRESULT state(DWORD id, DIDEVICESTATE& state) const;
    HRESULT escape(DWORD id, DWORD handle, DIEFFESCAPE& escape);

    // `handle` is 0 for a new effect (and receives its handle) or the effect to update.
    // Throws std::bad_alloc.
    HRESULT download(DWORD id, DWORD effect_type, DWORD& handle, const DIEFFECT& effect, DWORD flags);
    HRESULT destroy(DWORD id, DWORD handle);
    HRESULT start(DWORD id, DWORD handle, DWORD mode, DWORD count);
    HRESULT stop(DWORD id, DWORD handle);
    HRESULT status(DWORD id, DWORD handle, DWORD& status) const;

private:
    struct Effect {
        DWORD type = 0;
        EffectParams params;
        bool playing = false;
        DWORD iterations = 0;
    };

    struct Device {
        DWORD directinput_version = 0;
        DWORD internal_id = 0;
        DWORD gain = DI_FFNOMINALMAX;
        bool paused = false;
        bool actuators_on = true;
        DWORD last_handle = 0;
        std::map<DWORD, Effect> effects;
    };

    Device* find(DWORD id);
    const Device* find(DWORD id) const;

    std::map<DWORD, Device> devices_;
};

}  // namespace zephronix
