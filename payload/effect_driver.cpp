#include "effect_driver.h"

#include <new>

#include "driver_ids.h"
#include "module.h"

namespace zephronix {

EffectDriver::EffectDriver() { module::add_ref(); }

EffectDriver::~EffectDriver() { module::release(); }

HRESULT STDMETHODCALLTYPE EffectDriver::QueryInterface(REFIID iid, void** out) {
    if (out == nullptr) {
        return E_POINTER;
    }
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDirectInputEffectDriver)) {
        *out = static_cast<IDirectInputEffectDriver*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE EffectDriver::AddRef() { return ++refs_; }

ULONG STDMETHODCALLTYPE EffectDriver::Release() {
    const ULONG left = --refs_;
    if (left == 0) {
        delete this;
    }
    return left;
}

HRESULT STDMETHODCALLTYPE EffectDriver::DeviceID(DWORD directinput_version, DWORD id, DWORD begin, DWORD internal_id,
                                                 LPVOID /*reserved*/) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!begin) {
        return devices_.close(id);
    }
    try {
        devices_.open(id, directinput_version, internal_id);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return DI_OK;
}

HRESULT STDMETHODCALLTYPE EffectDriver::GetVersions(LPDIDRIVERVERSIONS versions) {
    if (versions == nullptr) {
        return E_POINTER;
    }
    if (versions->dwSize != sizeof(DIDRIVERVERSIONS)) {
        return DIERR_INVALIDPARAM;
    }
    // No hardware: no firmware or hardware revision to report.
    versions->dwFirmwareRevision = 0;
    versions->dwHardwareRevision = 0;
    versions->dwFFDriverVersion = kDriverVersion;
    return DI_OK;
}

HRESULT STDMETHODCALLTYPE EffectDriver::Escape(DWORD id, DWORD effect, LPDIEFFESCAPE escape) {
    if (escape == nullptr) {
        return E_POINTER;
    }
    if (escape->dwSize != sizeof(DIEFFESCAPE)) {
        return DIERR_INVALIDPARAM;
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    return devices_.escape(id, effect, *escape);
}

HRESULT STDMETHODCALLTYPE EffectDriver::SetGain(DWORD id, DWORD gain) {
    const std::lock_guard<std::mutex> lock(mutex_);
    return devices_.set_gain(id, gain);
}

HRESULT STDMETHODCALLTYPE EffectDriver::SendForceFeedbackCommand(DWORD id, DWORD command) {
    const std::lock_guard<std::mutex> lock(mutex_);
    return devices_.command(id, command);
}

HRESULT STDMETHODCALLTYPE EffectDriver::GetForceFeedbackState(DWORD id, LPDIDEVICESTATE state) {
    if (state == nullptr) {
        return E_POINTER;
    }
    if (state->dwSize != sizeof(DIDEVICESTATE)) {
        return DIERR_INVALIDPARAM;
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    return devices_.state(id, *state);
}

HRESULT STDMETHODCALLTYPE EffectDriver::DownloadEffect(DWORD id, DWORD effect_type, LPDWORD effect,
                                                       LPCDIEFFECT parameters, DWORD flags) {
    if (effect == nullptr || parameters == nullptr) {
        return E_POINTER;
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    try {
        return devices_.download(id, effect_type, *effect, *parameters, flags);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT STDMETHODCALLTYPE EffectDriver::DestroyEffect(DWORD id, DWORD effect) {
    const std::lock_guard<std::mutex> lock(mutex_);
    return devices_.destroy(id, effect);
}

HRESULT STDMETHODCALLTYPE EffectDriver::StartEffect(DWORD id, DWORD effect, DWORD mode, DWORD count) {
    const std::lock_guard<std::mutex> lock(mutex_);
    return devices_.start(id, effect, mode, count);
}

HRESULT STDMETHODCALLTYPE EffectDriver::StopEffect(DWORD id, DWORD effect) {
    const std::lock_guard<std::mutex> lock(mutex_);
    return devices_.stop(id, effect);
}

HRESULT STDMETHODCALLTYPE EffectDriver::GetEffectStatus(DWORD id, DWORD effect, LPDWORD status) {
    if (status == nullptr) {
        return E_POINTER;
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    return devices_.status(id, effect, *status);
}

}  // namespace zephronix
