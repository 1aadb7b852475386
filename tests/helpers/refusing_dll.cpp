// zm_refusing.dll: a COM server whose registration entry points both fail with E_FAIL, so that
// regsvr32 ends with a failure code for it.
//
// While a test holds the event "zm_refusing_hold" (it exists and is not set), DllRegisterServer
// waits for it instead (30 s at most) and then succeeds: a caller that does not give up on a
// tool that is still running sees a success.
#include <windows.h>

#include <olectl.h>

namespace {

constexpr wchar_t kHoldEvent[] = L"zm_refusing_hold";
constexpr DWORD kLongestHold = 30 * 1000;

}  // namespace

STDAPI DllRegisterServer() {
    const HANDLE hold = OpenEventW(SYNCHRONIZE, FALSE, kHoldEvent);
    if (hold == nullptr) {
        return E_FAIL;
    }
    WaitForSingleObject(hold, kLongestHold);
    CloseHandle(hold);
    return S_OK;
}

STDAPI DllUnregisterServer() { return E_FAIL; }
