#include "class_factory.h"

#include <new>

#include "driver_ids.h"
#include "effect_driver.h"
#include "module.h"

namespace zephronix {
namespace {

ClassFactory g_factory;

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
    module::add_ref();
    return 2;
}

ULONG STDMETHODCALLTYPE ClassFactory::Release() {
    module::release();
    return 1;
}

HRESULT STDMETHODCALLTYPE ClassFactory::CreateInstance(IUnknown* outer, REFIID iid, void** out) {
    if (out == nullptr) {
        return E_POINTER;
    }
    *out = nullptr;
    if (outer != nullptr) {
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
        module::add_ref();
    } else {
        module::release();
    }
    return S_OK;
}

}  // namespace zephronix

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* out) {
    if (out == nullptr) {
        return E_POINTER;
    }
    *out = nullptr;
    if (!IsEqualCLSID(clsid, zephronix::kClsidEffectDriver)) {
        return CLASS_E_CLASSNOTAVAILABLE;
    }
    return zephronix::g_factory.QueryInterface(iid, out);
}
