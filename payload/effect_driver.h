// The COM object that DirectInput loads for the device: IDirectInputEffectDriver over a
// DeviceTable. Registered with ThreadingModel "Both", so every call takes the object's lock.
#pragma once

#include <dinput.h>
#include <dinputd.h>
#include <windows.h>

#include <atomic>
#include <mutex>

#include "device_table.h"

namespace Vexa::Zephronix::Driver {

class EffectDriver final : public IDirectInputEffectDriver {
public:
    // Starts with one reference, owned by the caller.
    EffectDriver();

    // Copying is deleted because each instance owns its own reference count and its own Module
    // reference.
    EffectDriver(const EffectDriver&) = delete;
    EffectDriver& operator=(const EffectDriver&) = delete;

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // IDirectInputEffectDriver
    HRESULT STDMETHODCALLTYPE DeviceID(DWORD directInputVersion, DWORD id, DWORD begin, DWORD internalId,
                                       LPVOID reserved) override;
    HRESULT STDMETHODCALLTYPE GetVersions(LPDIDRIVERVERSIONS versions) override;
    HRESULT STDMETHODCALLTYPE Escape(DWORD id, DWORD effect, LPDIEFFESCAPE escape) override;
    HRESULT STDMETHODCALLTYPE SetGain(DWORD id, DWORD gain) override;
    HRESULT STDMETHODCALLTYPE SendForceFeedbackCommand(DWORD id, DWORD command) override;
    HRESULT STDMETHODCALLTYPE GetForceFeedbackState(DWORD id, LPDIDEVICESTATE state) override;
    HRESULT STDMETHODCALLTYPE DownloadEffect(DWORD id, DWORD effectType, LPDWORD effect, LPCDIEFFECT parameters,
                                             DWORD flags) override;
    HRESULT STDMETHODCALLTYPE DestroyEffect(DWORD id, DWORD effect) override;
    HRESULT STDMETHODCALLTYPE StartEffect(DWORD id, DWORD effect, DWORD mode, DWORD count) override;
    HRESULT STDMETHODCALLTYPE StopEffect(DWORD id, DWORD effect) override;
    HRESULT STDMETHODCALLTYPE GetEffectStatus(DWORD id, DWORD effect, LPDWORD status) override;

private:
    // The destructor is private, so the object can only be destroyed through Release. Callers
    // cannot delete it or create it on the stack.
    ~EffectDriver();

    // Starts at 1 for the reference that CreateInstance holds until its own Release.
    std::atomic<ULONG> refs_{1};
    // Serialises every access to devices_, because DeviceTable does no locking of its own.
    std::mutex mutex_;
    // Holds the state of every device this object has been told about through DeviceID.
    DeviceTable devices_;
};

}  // namespace Vexa::Zephronix::Driver
