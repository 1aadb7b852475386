// The class object of the effect driver, handed out by DllGetClassObject. There is one,
// static, instance; references to it keep the DLL loaded.
#pragma once

#include <objbase.h>

namespace Vexa::Zephronix::Driver {

class ClassFactory final : public IClassFactory {
public:
    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // IClassFactory
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override;
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override;
};

}  // namespace Vexa::Zephronix::Driver
