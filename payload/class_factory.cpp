/*
 * Serves the class object of the effect driver. DllGetClassObject checks the class ID and hands
 * out the one static ClassFactory, and its CreateInstance makes each EffectDriver. The factory's
 * AddRef, Release and LockServer only move the module-wide count in Module, so outstanding
 * references and locks keep DllCanUnloadNow answering S_FALSE.
 */
#include "class_factory.h"

#include <new>

#include "driver_ids.h"
#include "effect_driver.h"
#include "module.h"

namespace Vexa::Zephronix::Driver {
namespace {

ClassFactory factory;

}  // namespace

HRESULT STDMETHODCALLTYPE ClassFactory::QueryInterface(REFIID iid, void** out) {
    if (out == nullptr) {
        return E_POINTER;
    }
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory)) {
        *out = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

// The factory is static: its references only count towards keeping the DLL loaded.
ULONG STDMETHODCALLTYPE ClassFactory::AddRef() {
    Module::AddRef();
    // The returned counts are fixed nonzero values, because the static object is never freed. COM
    // callers treat these counts as informational only.
    return 2;
}

ULONG STDMETHODCALLTYPE ClassFactory::Release() {
    Module::Release();
    return 1;
}

HRESULT STDMETHODCALLTYPE ClassFactory::CreateInstance(IUnknown* outer, REFIID iid, void** out) {
    if (out == nullptr) {
        return E_POINTER;
    }
    *out = nullptr;
    if (outer != nullptr) {
        // Aggregation is refused because EffectDriver's QueryInterface answers only for itself and
        // has no outer object to delegate to.
        return CLASS_E_NOAGGREGATION;
    }
    auto* driver = new (std::nothrow) EffectDriver();
    if (driver == nullptr) {
        return E_OUTOFMEMORY;
    }
    // The new object starts with one reference; this Release drops it if the query failed.
    const HRESULT result = driver->QueryInterface(iid, out);
    driver->Release();
    return result;
}

HRESULT STDMETHODCALLTYPE ClassFactory::LockServer(BOOL lock) {
    if (lock) {
        Module::AddRef();
    } else {
        Module::Release();
    }
    return S_OK;
}

}  // namespace Vexa::Zephronix::Driver

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* out) {
    if (out == nullptr) {
        return E_POINTER;
    }
    *out = nullptr;
    if (!IsEqualCLSID(clsid, Vexa::Zephronix::Driver::kClsidEffectDriver)) {
        return CLASS_E_CLASSNOTAVAILABLE;
    }
    return Vexa::Zephronix::Driver::factory.QueryInterface(iid, out);
}
