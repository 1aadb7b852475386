/*
 * Implements the COM effect driver object: reference counting that frees the object when the count
 * reaches zero, plus the IDirectInputEffectDriver methods. Those methods check their pointer and
 * size arguments, take mutex_, and forward to the DeviceTable. Each live EffectDriver holds one
 * Module reference from construction to destruction, so the DLL stays loaded while any instance
 * exists. Allocation failures inside the table are turned into E_OUTOFMEMORY here, because
 * exceptions must not cross the COM boundary.
 */
#include "effect_driver.h"

#include <new>

#include "driver_ids.h"
#include "module.h"

namespace Vexa::Zephronix::Driver {

EffectDriver::EffectDriver() { Module::AddRef(); }

EffectDriver::~EffectDriver() { Module::Release(); }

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

// refs_ is atomic, so AddRef and Release need no lock and may be called from any thread.
ULONG STDMETHODCALLTYPE EffectDriver::AddRef() { return ++refs_; }

ULONG STDMETHODCALLTYPE EffectDriver::Release() {
    const ULONG left = --refs_;
    if (left == 0) {
        // Only the call that takes the count to zero deletes the object. The value returned
        // afterwards comes from the local variable, not from the freed object.
        delete this;
    }
    return left;
}

HRESULT STDMETHODCALLTYPE EffectDriver::DeviceID(DWORD directInputVersion, DWORD id, DWORD begin, DWORD internalId,
                                                 LPVOID /*reserved*/) {
    const std::lock_guard<std::mutex> lock(mutex_);
    // A zero begin ends access and discards the device's effects. An unknown ID gives
    // DIERR_NOTINITIALIZED.
    if (!begin) {
        return devices_.Close(id);
    }
    try {
        devices_.Open(id, directInputVersion, internalId);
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
    // The argument checks run before the lock is taken, because they touch only the caller's
    // memory.
    const std::lock_guard<std::mutex> lock(mutex_);
    return devices_.Escape(id, effect, *escape);
}

HRESULT STDMETHODCALLTYPE EffectDriver::SetGain(DWORD id, DWORD gain) {
    const std::lock_guard<std::mutex> lock(mutex_);
    return devices_.SetGain(id, gain);
}

HRESULT STDMETHODCALLTYPE EffectDriver::SendForceFeedbackCommand(DWORD id, DWORD command) {
    const std::lock_guard<std::mutex> lock(mutex_);
    return devices_.Command(id, command);
}

HRESULT STDMETHODCALLTYPE EffectDriver::GetForceFeedbackState(DWORD id, LPDIDEVICESTATE state) {
    if (state == nullptr) {
        return E_POINTER;
    }
    if (state->dwSize != sizeof(DIDEVICESTATE)) {
        return DIERR_INVALIDPARAM;
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    return devices_.State(id, *state);
}

HRESULT STDMETHODCALLTYPE EffectDriver::DownloadEffect(DWORD id, DWORD effectType, LPDWORD effect,
                                                       LPCDIEFFECT parameters, DWORD flags) {
    if (effect == nullptr || parameters == nullptr) {
        return E_POINTER;
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    try {
        // Download may allocate while copying parameters and inserting the effect. If bad_alloc is
        // thrown, the lock_guard still unlocks as the stack unwinds.
        return devices_.Download(id, effectType, *effect, *parameters, flags);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT STDMETHODCALLTYPE EffectDriver::DestroyEffect(DWORD id, DWORD effect) {
    const std::lock_guard<std::mutex> lock(mutex_);
    return devices_.Destroy(id, effect);
}

HRESULT STDMETHODCALLTYPE EffectDriver::StartEffect(DWORD id, DWORD effect, DWORD mode, DWORD count) {
    const std::lock_guard<std::mutex> lock(mutex_);
    return devices_.Start(id, effect, mode, count);
}

HRESULT STDMETHODCALLTYPE EffectDriver::StopEffect(DWORD id, DWORD effect) {
    const std::lock_guard<std::mutex> lock(mutex_);
    return devices_.Stop(id, effect);
}

HRESULT STDMETHODCALLTYPE EffectDriver::GetEffectStatus(DWORD id, DWORD effect, LPDWORD status) {
    if (status == nullptr) {
        return E_POINTER;
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    return devices_.Status(id, effect, *status);
}

}  // namespace Vexa::Zephronix::Driver
