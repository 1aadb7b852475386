// Creates the Zephronix effect driver through COM, from its registration, the way DirectInput
// does, and runs an effect through its life. Prints one line per step.
//   com_probe_<arch>.exe                   exit 0 and "COM probe: OK" when every step holds,
//                                          1 at the first step that does not
//   com_probe_<arch>.exe --expect-missing  exit 0 exactly when CoCreateInstance answers
//                                          REGDB_E_CLASSNOTREG
#include <objbase.h>
#include <windows.h>

#include <initguid.h>

#include <dinput.h>
#include <dinputd.h>

#include <cstdio>
#include <cstring>

namespace {

// The driver's published identifiers, written out here on their own so that a wrong value
// in the driver shows up.
constexpr CLSID kClsid = {0x4c7a2e91, 0x5b3d, 0x4f08, {0x9e, 0x6a, 0xd2, 0x1b, 0x7c, 0x4f, 0x3a, 0x85}};
// These are the values the driver answers to: kConstantForce is passed as the effect type to
// DownloadEffect, and kEscapeGetDeviceGain is the Escape command whose DWORD out buffer receives
// the device gain (see gain_is).
constexpr DWORD kConstantForce = 1;
constexpr DWORD kEscapeGetDeviceGain = 1;

// The one device ID that DeviceID announces. kDevice + 1 is never announced, so it serves as the
// device that must be refused.
constexpr DWORD kDevice = 1;
// A handle that DownloadEffect never hands out in this run. Every effect call on it must answer
// DIERR_INVALIDPARAM.
constexpr DWORD kUnknownHandle = 0xDEAD;
constexpr DWORD kUnknown = 999;  // effect type and escape command

// HRESULT is a signed long, so failure codes are negative. The cast lets %08lX print them as eight
// hex digits.
unsigned long hex(HRESULT result) { return static_cast<unsigned long>(result); }

// Returns PASSED unchanged, so each check reads as "if (!step(...)) return 1;" after its line is
// printed.
bool step(const char* name, bool passed) {
    std::printf("%s: %s\n", name, passed ? "ok" : "FAILED");
    return passed;
}

// Holds COM in a single-threaded apartment for the probe's life. CoUninitialize runs only when
// CoInitializeEx succeeded (S_FALSE included), so a failed initialization is never balanced.
class ComScope {
public:
    ComScope() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~ComScope() {
        if (SUCCEEDED(result_)) {
            CoUninitialize();
        }
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;
    HRESULT result() const { return result_; }

private:
    HRESULT result_;
};

// Owns the one driver reference that CoCreateInstance hands out and releases it on destruction. In
// main it is declared after the ComScope, so it is released before CoUninitialize.
class DriverRef {
public:
    DriverRef() = default;
    ~DriverRef() {
        if (driver_ != nullptr) {
            driver_->Release();
        }
    }
    DriverRef(const DriverRef&) = delete;
    DriverRef& operator=(const DriverRef&) = delete;
    // The out pointer for CoCreateInstance, used once on a DriverRef that holds nothing yet.
    void** receive() { return reinterpret_cast<void**>(&driver_); }
    IDirectInputEffectDriver* get() const { return driver_; }

private:
    IDirectInputEffectDriver* driver_ = nullptr;
};

// A one-axis constant force with the magnitude given.
struct ConstantForce {
    // A single X axis, named by its DIJOFS_X offset, to match DIEFF_OBJECTOFFSETS.
    DWORD axes[1] = {DIJOFS_X};
    LONG direction[1] = {0};
    DICONSTANTFORCE force{};
    DIEFFECT effect{};

    explicit ConstantForce(LONG magnitude) {
        force.lMagnitude = magnitude;
        effect.dwSize = sizeof(DIEFFECT);
        effect.dwFlags = DIEFF_CARTESIAN | DIEFF_OBJECTOFFSETS;
        // An INFINITE duration keeps the effect playing until it is stopped. DI_FFNOMINALMAX
        // applies the effect's own gain at full scale.
        effect.dwDuration = INFINITE;
        effect.dwGain = DI_FFNOMINALMAX;
        effect.dwTriggerButton = DIEB_NOTRIGGER;
        effect.cAxes = 1;
        effect.rgdwAxes = axes;
        effect.rglDirection = direction;
        effect.cbTypeSpecificParams = sizeof(force);
        effect.lpvTypeSpecificParams = &force;
    }
    // EFFECT points into this object's own axes, direction and force. A copy would still point
    // into the original, so copying is refused.
    ConstantForce(const ConstantForce&) = delete;
    ConstantForce& operator=(const ConstantForce&) = delete;
};

// Every parameter that ConstantForce fills, so a download stores the whole effect. Single steps
// add DIEP_NODOWNLOAD or DIEP_START on top.
constexpr DWORD kAllParams =
    DIEP_AXES | DIEP_DIRECTION | DIEP_DURATION | DIEP_GAIN | DIEP_TRIGGERBUTTON | DIEP_TYPESPECIFICPARAMS;

// Runs the steps in one fixed order against one device. Each step expects the device state that
// the steps before it left, so the order cannot change.
class Probe {
public:
    explicit Probe(IDirectInputEffectDriver& driver) : d_(driver) {}

    // Returned when the state cannot be read; the last step expects exactly this once the device
    // has ended.
    static constexpr DWORD kNoState = 0xFFFFFFFF;

    // DIGFFS_* flags of the device, or kNoState if GetForceFeedbackState fails.
    DWORD state() {
        DIDEVICESTATE state{};
        state.dwSize = sizeof(state);
        return d_.GetForceFeedbackState(kDevice, &state) == DI_OK ? state.dwState : kNoState;
    }
    // Both helpers need a successful read. For DIGFFS_EMPTY | DIGFFS_STOPPED, state_has needs both
    // bits set and state_lacks needs neither.
    bool state_has(DWORD flags) {
        const DWORD current = state();
        return current != kNoState && (current & flags) == flags;
    }
    bool state_lacks(DWORD flags) {
        const DWORD current = state();
        return current != kNoState && (current & flags) == 0;
    }

    // Answer of GetEffectStatus, DIEGES_* on success.
    HRESULT status(DWORD handle, DWORD& out) { return d_.GetEffectStatus(kDevice, handle, &out); }
    // OUT starts at 0, so a call that succeeds without writing OUT does not count as playing.
    bool playing(DWORD handle) {
        DWORD out = 0;
        return status(handle, out) == DI_OK && out == DIEGES_PLAYING;
    }
    bool idle(DWORD handle) {
        // OUT starts at DIEGES_PLAYING, so a call that succeeds without writing OUT does not pass
        // as idle.
        DWORD out = DIEGES_PLAYING;
        return status(handle, out) == DI_OK && out == 0;
    }
    // Covers a destroyed handle and one never handed out alike.
    bool unknown(DWORD handle) {
        DWORD out = 0;
        return status(handle, out) == DIERR_INVALIDPARAM;
    }

    // The out buffer is GAIN, one DWORD. An unknown command reuses it and must be refused before
    // it is written.
    HRESULT escape(DWORD command, DWORD& gain) {
        DIEFFESCAPE escape{};
        escape.dwSize = sizeof(escape);
        escape.dwCommand = command;
        escape.lpvOutBuffer = &gain;
        escape.cbOutBuffer = sizeof(gain);
        return d_.Escape(kDevice, 0, &escape);
    }
    bool gain_is(DWORD expected) {
        DWORD gain = 0;
        return escape(kEscapeGetDeviceGain, gain) == DI_OK && gain == expected;
    }

    // Returns 0 when every step holds. It returns 1 at the first step that fails, and the later
    // steps never run.
    int run() {
        IDirectInputEffectDriver& d = d_;
        if (!step("DeviceID announces the device, which starts empty and stopped",
                  d.DeviceID(DIRECTINPUT_VERSION, kDevice, TRUE, 0, nullptr) == DI_OK &&
                      state_has(DIGFFS_EMPTY | DIGFFS_STOPPED | DIGFFS_ACTUATORSON))) {
            return 1;
        }
        DIDEVICESTATE other{};
        other.dwSize = sizeof(other);
        if (!step("an unannounced device is refused",
                  d.GetForceFeedbackState(kDevice + 1, &other) == DIERR_NOTINITIALIZED)) {
            return 1;
        }
        DIDRIVERVERSIONS versions{};
        versions.dwSize = sizeof(versions);
        const bool versions_ok = d.GetVersions(&versions) == DI_OK && versions.dwFFDriverVersion != 0;
        // The first call used the right size. Now dwSize is one byte short and must be refused,
        // and a null pointer must answer E_POINTER.
        versions.dwSize = sizeof(versions) - 1;
        if (!step(
                "GetVersions fills the versions and checks dwSize",
                versions_ok && d.GetVersions(&versions) == DIERR_INVALIDPARAM && d.GetVersions(nullptr) == E_POINTER)) {
            return 1;
        }

        ConstantForce force(5000);
        // CHECKED starts at 0. With DIEP_NODOWNLOAD the driver must leave it 0 and keep the device
        // empty.
        DWORD checked = 0;
        if (!step("DownloadEffect with DIEP_NODOWNLOAD stores nothing",
                  d.DownloadEffect(kDevice, kConstantForce, &checked, &force.effect, kAllParams | DIEP_NODOWNLOAD) ==
                          DI_OK &&
                      checked == 0 && state_has(DIGFFS_EMPTY))) {
            return 1;
        }
        DWORD first = 0;
        DWORD second = 0;
        // The same effect downloaded twice must give two nonzero handles that differ, both idle,
        // and the device no longer empty.
        if (!step("DownloadEffect of two constant forces gives two distinct handles",
                  d.DownloadEffect(kDevice, kConstantForce, &first, &force.effect, kAllParams) == DI_OK &&
                      d.DownloadEffect(kDevice, kConstantForce, &second, &force.effect, kAllParams) == DI_OK &&
                      first != 0 && second != 0 && first != second && state_lacks(DIGFFS_EMPTY) && idle(first) &&
                      idle(second))) {
            return 1;
        }
        if (!step("StartEffect plays that effect only", d.StartEffect(kDevice, first, 0, 1) == DI_OK &&
                                                            playing(first) && idle(second) &&
                                                            state_lacks(DIGFFS_STOPPED))) {
            return 1;
        }
        // The gain is read back through the escape. A gain of DI_FFNOMINALMAX + 1 is refused, and
        // the 5000 set before must remain.
        if (!step("SetGain keeps the gain, refuses one above nominal",
                  d.SetGain(kDevice, 5000) == DI_OK && gain_is(5000) &&
                      d.SetGain(kDevice, DI_FFNOMINALMAX + 1) == DIERR_INVALIDPARAM && gain_is(5000))) {
            return 1;
        }
        // These four run in this order. They end with actuators on and FIRST still playing, which
        // the StopEffect step below relies on.
        const bool paused = d.SendForceFeedbackCommand(kDevice, DISFFC_PAUSE) == DI_OK && state_has(DIGFFS_PAUSED) &&
                            state_lacks(DIGFFS_STOPPED) && playing(first);
        const bool resumed = d.SendForceFeedbackCommand(kDevice, DISFFC_CONTINUE) == DI_OK &&
                             state_lacks(DIGFFS_PAUSED) && playing(first);
        const bool off = d.SendForceFeedbackCommand(kDevice, DISFFC_SETACTUATORSOFF) == DI_OK &&
                         state_has(DIGFFS_ACTUATORSOFF) && state_lacks(DIGFFS_ACTUATORSON);
        const bool on = d.SendForceFeedbackCommand(kDevice, DISFFC_SETACTUATORSON) == DI_OK &&
                        state_has(DIGFFS_ACTUATORSON) && state_lacks(DIGFFS_ACTUATORSOFF);
        if (!step("DISFFC_PAUSE/CONTINUE/SETACTUATORSOFF/ON show in the state",
                  paused && resumed && off && on &&
                      d.SendForceFeedbackCommand(kDevice, DISFFC_PAUSE | DISFFC_CONTINUE) == DIERR_INVALIDPARAM)) {
            return 1;
        }
        if (!step("StopEffect stops it",
                  d.StopEffect(kDevice, first) == DI_OK && idle(first) && state_has(DIGFFS_STOPPED))) {
            return 1;
        }
        ConstantForce stronger(8000);
        // UPDATED starts as FIRST, so the driver treats the download as an update of a known
        // handle, and the handle must come back unchanged.
        DWORD updated = first;
        if (!step("DownloadEffect of a known handle updates it, DIEP_START starts it",
                  d.DownloadEffect(kDevice, kConstantForce, &updated, &stronger.effect,
                                   DIEP_TYPESPECIFICPARAMS | DIEP_START) == DI_OK &&
                      updated == first && playing(first))) {
            return 1;
        }
        // FIRST has been playing since the update above. Starting SECOND with DIES_SOLO must stop
        // FIRST, and DISFFC_STOPALL then leaves both idle.
        if (!step("DIES_SOLO stops the others, DISFFC_STOPALL stops all",
                  d.StartEffect(kDevice, second, DIES_SOLO, INFINITE) == DI_OK && idle(first) && playing(second) &&
                      d.SendForceFeedbackCommand(kDevice, DISFFC_STOPALL) == DI_OK && idle(first) && idle(second) &&
                      state_has(DIGFFS_STOPPED))) {
            return 1;
        }
        // A second DestroyEffect on the same handle must be refused.
        if (!step("DestroyEffect removes the effect", d.DestroyEffect(kDevice, first) == DI_OK && unknown(first) &&
                                                          d.DestroyEffect(kDevice, first) == DIERR_INVALIDPARAM)) {
            return 1;
        }
        if (!step("an invalid handle answers DIERR_INVALIDPARAM",
                  d.StartEffect(kDevice, kUnknownHandle, 0, 1) == DIERR_INVALIDPARAM &&
                      d.StopEffect(kDevice, kUnknownHandle) == DIERR_INVALIDPARAM && unknown(kUnknownHandle) &&
                      d.GetEffectStatus(kDevice, second, nullptr) == E_POINTER)) {
            return 1;
        }
        DWORD unused = 0;
        // NONE starts at 0 and must stay 0 when the effect type is refused.
        DWORD none = 0;
        if (!step("an unknown effect type or escape answers DIERR_UNSUPPORTED",
                  d.DownloadEffect(kDevice, kUnknown, &none, &force.effect, kAllParams) == DIERR_UNSUPPORTED &&
                      none == 0 && escape(kUnknown, unused) == DIERR_UNSUPPORTED)) {
            return 1;
        }
        // The reset must also remove SECOND, the one effect still downloaded.
        if (!step("DISFFC_RESET empties the device", d.SendForceFeedbackCommand(kDevice, DISFFC_RESET) == DI_OK &&
                                                         unknown(second) && state_has(DIGFFS_EMPTY | DIGFFS_STOPPED))) {
            return 1;
        }
        // After the device ends, GetForceFeedbackState fails, so state() must give kNoState.
        if (!step("DeviceID ends the device",
                  d.DeviceID(DIRECTINPUT_VERSION, kDevice, FALSE, 0, nullptr) == DI_OK && state() == kNoState)) {
            return 1;
        }
        return 0;
    }

private:
    IDirectInputEffectDriver& d_;
};

}  // namespace

// com_probe                    creates the driver through COM and drives it; "COM probe: OK"
// com_probe --expect-missing   the class must not be registered
// com_probe --hold             creates the driver, prints "holding" and keeps it loaded until
//                              standard input ends
int main(int argc, char** argv) {
    // At most one argument. A wrong call exits 2, apart from the 1 of a failed step.
    const bool expect_missing = argc == 2 && std::strcmp(argv[1], "--expect-missing") == 0;
    const bool hold = argc == 2 && std::strcmp(argv[1], "--hold") == 0;
    if (argc > 2 || (argc == 2 && !expect_missing && !hold)) {
        std::printf("usage: com_probe [--expect-missing | --hold]\n");
        return 2;
    }

    // Declared before DRIVER, so the driver is released before COM is uninitialized.
    const ComScope com;
    if (FAILED(com.result())) {
        std::printf("CoInitializeEx: FAILED (0x%08lX)\n", hex(com.result()));
        return 1;
    }
    std::printf("CoInitializeEx: ok\n");
    DriverRef driver;
    const HRESULT created =
        CoCreateInstance(kClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectInputEffectDriver, driver.receive());
    // Only REGDB_E_CLASSNOTREG counts: a created driver and any other failure both give 1.
    if (expect_missing) {
        if (created != REGDB_E_CLASSNOTREG) {
            std::printf("CoCreateInstance answered 0x%08lX, not REGDB_E_CLASSNOTREG: FAILED\n", hex(created));
            return 1;
        }
        std::printf("CoCreateInstance answers REGDB_E_CLASSNOTREG: ok\n");
        return 0;
    }
    // Nothing but S_OK counts as created.
    if (created != S_OK) {
        std::printf("CoCreateInstance: FAILED (0x%08lX)\n", hex(created));
        return 1;
    }
    std::printf("CoCreateInstance: ok\n");
    if (hold) {
        // Keeps the driver loaded, as a game would, until standard input ends.
        std::printf("holding\n");
        // Flushed so that a caller reading through a pipe sees "holding" before the probe blocks.
        // The driver stays loaded until the caller closes standard input.
        std::fflush(stdout);
        while (std::fgetc(stdin) != EOF) {
        }
        return 0;
    }

    // The pointer is set here, since CoCreateInstance answered S_OK.
    if (Probe(*driver.get()).run() != 0) {
        return 1;
    }
    std::printf("COM probe: OK\n");
    return 0;
}
