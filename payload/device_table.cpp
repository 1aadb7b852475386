/*
 * Keeps the simulated force-feedback state for each device ID in devices_, and each EffectDriver
 * call maps to one method here. Every method except Open first looks the device up and returns
 * DIERR_NOTINITIALIZED if DeviceID has not opened it or has closed it. Effect-level calls then
 * look the handle up in that device's effects map and return DIERR_INVALIDPARAM for an unknown
 * handle. Download is the only path that adds effects and assigns handles, and it relies on
 * ApplyEffectParams to validate and merge parameters before anything is stored.
 */
#include "device_table.h"

#include <cstring>
#include <utility>

#include "driver_ids.h"

namespace Vexa::Zephronix::Driver {
namespace {

// Covers every parameter bit plus the three control bits. Any other bit makes Download fail with
// DIERR_INVALIDPARAM.
constexpr DWORD kDownloadFlags = DIEP_ALLPARAMS | DIEP_START | DIEP_NORESTART | DIEP_NODOWNLOAD;
// These are the only DIES_ bits that Start accepts.
constexpr DWORD kStartFlags = DIES_SOLO | DIES_NODOWNLOAD;

}  // namespace

DeviceTable::Device* DeviceTable::Find(DWORD id) {
    const auto it = devices_.find(id);
    return it != devices_.end() ? &it->second : nullptr;
}

const DeviceTable::Device* DeviceTable::Find(DWORD id) const {
    const auto it = devices_.find(id);
    return it != devices_.end() ? &it->second : nullptr;
}

void DeviceTable::Open(DWORD id, DWORD directInputVersion, DWORD internalId) {
    // operator[] creates a device with its default state the first time an ID is seen. A known
    // device keeps its gain, effects and handles, and only the two IDs are overwritten.
    Device& device = devices_[id];
    device.directInputVersion = directInputVersion;
    device.internalId = internalId;
}

// Erasing the device also discards all its effects. Reopening the same ID therefore starts from
// defaults, and handle numbering begins again from 1.
HRESULT DeviceTable::Close(DWORD id) { return devices_.erase(id) != 0 ? DI_OK : DIERR_NOTINITIALIZED; }

HRESULT DeviceTable::SetGain(DWORD id, DWORD gain) {
    Device* device = Find(id);
    if (device == nullptr) {
        return DIERR_NOTINITIALIZED;
    }
    // Gain runs from 0 to DI_FFNOMINALMAX (10000). A value of 10001 is rejected and the stored
    // gain is left unchanged.
    if (gain > DI_FFNOMINALMAX) {
        return DIERR_INVALIDPARAM;
    }
    device->gain = gain;
    return DI_OK;
}

HRESULT DeviceTable::Command(DWORD id, DWORD command) {
    Device* device = Find(id);
    if (device == nullptr) {
        return DIERR_NOTINITIALIZED;
    }
    switch (command) {
        case DISFFC_RESET:  // back to the start-up state, without effects
            device->effects.clear();
            device->gain = DI_FFNOMINALMAX;
            device->paused = false;
            device->actuatorsOn = true;
            return DI_OK;
        // Stopping also clears a pause, so a later DISFFC_CONTINUE has nothing to resume.
        case DISFFC_STOPALL:
            for (auto& entry : device->effects) {
                entry.second.playing = false;
            }
            device->paused = false;
            return DI_OK;
        case DISFFC_PAUSE:
            device->paused = true;
            return DI_OK;
        case DISFFC_CONTINUE:
            device->paused = false;
            return DI_OK;
        case DISFFC_SETACTUATORSON:
            device->actuatorsOn = true;
            return DI_OK;
        case DISFFC_SETACTUATORSOFF:
            device->actuatorsOn = false;
            return DI_OK;
        default:  // none, several at once, or unknown
            return DIERR_INVALIDPARAM;
    }
}

HRESULT DeviceTable::State(DWORD id, DIDEVICESTATE& state) const {
    const Device* device = Find(id);
    if (device == nullptr) {
        return DIERR_NOTINITIALIZED;
    }
    bool anyPlaying = false;
    for (const auto& entry : device->effects) {
        anyPlaying = anyPlaying || entry.second.playing;
    }
    // Exactly one of the two actuator flags is always set.
    DWORD flags = device->actuatorsOn ? DIGFFS_ACTUATORSON : DIGFFS_ACTUATORSOFF;
    if (device->effects.empty()) {
        flags |= DIGFFS_EMPTY;
    }
    // Paused takes precedence over stopped. A paused device with no playing effect reports
    // DIGFFS_PAUSED without DIGFFS_STOPPED.
    if (device->paused) {
        flags |= DIGFFS_PAUSED;
    } else if (!anyPlaying) {
        flags |= DIGFFS_STOPPED;
    }
    state.dwState = flags;
    // Share of the effect table in use, in percent.
    state.dwLoad = static_cast<DWORD>(device->effects.size() * 100 / kMaxEffects);
    return DI_OK;
}

HRESULT DeviceTable::Escape(DWORD id, DWORD handle, DIEFFESCAPE& escape) {
    const Device* device = Find(id);
    if (device == nullptr) {
        return DIERR_NOTINITIALIZED;
    }
    if (handle != 0) {
        // No command addresses a single effect.
        return device->effects.count(handle) != 0 ? DIERR_UNSUPPORTED : DIERR_INVALIDPARAM;
    }
    switch (escape.dwCommand) {
        case kEscapeGetDeviceGain:
            // The caller must supply room for at least one DWORD. cbOutBuffer is then set to the 4
            // bytes actually written.
            if (escape.lpvOutBuffer == nullptr || escape.cbOutBuffer < sizeof(DWORD)) {
                return DIERR_INVALIDPARAM;
            }
            std::memcpy(escape.lpvOutBuffer, &device->gain, sizeof(DWORD));
            escape.cbOutBuffer = sizeof(DWORD);
            return DI_OK;
        default:
            return DIERR_UNSUPPORTED;
    }
}

HRESULT DeviceTable::Download(DWORD id, DWORD effectType, DWORD& handle, const DIEFFECT& effect, DWORD flags) {
    Device* device = Find(id);
    if (device == nullptr) {
        return DIERR_NOTINITIALIZED;
    }
    if ((flags & ~kDownloadFlags) != 0) {
        return DIERR_INVALIDPARAM;
    }
    if (!IsSupportedEffectType(effectType)) {
        return DIERR_UNSUPPORTED;
    }
    // DIEP_NODOWNLOAD: the parameters are checked, nothing is stored.
    const bool store = (flags & DIEP_NODOWNLOAD) == 0;
    const bool start = (flags & DIEP_START) != 0;

    // An update requires the effect to exist and to keep its type. The stored params are copied
    // first, so a failed or check-only apply leaves the effect as it was.
    if (handle != 0) {
        const auto it = device->effects.find(handle);
        if (it == device->effects.end() || it->second.type != effectType) {
            return DIERR_INVALIDPARAM;
        }
        EffectParams params = it->second.params;
        const HRESULT result = ApplyEffectParams(effectType, effect, flags, params);
        // With DIEP_NODOWNLOAD a successful check returns here, so DIEP_START is not acted on
        // either.
        if (FAILED(result) || !store) {
            return result;
        }
        it->second.params = std::move(params);
        // Starting during an update sets one iteration, the same as a Start with a count of 1.
        if (start) {
            it->second.playing = true;
            it->second.iterations = 1;
        }
        return DI_OK;
    }

    // A new effect needs at least its axes and its type-specific parameters.
    if ((flags & (DIEP_AXES | DIEP_TYPESPECIFICPARAMS)) != (DIEP_AXES | DIEP_TYPESPECIFICPARAMS)) {
        return DIERR_INCOMPLETEEFFECT;
    }
    Effect created;
    created.type = effectType;
    const HRESULT result = ApplyEffectParams(effectType, effect, flags, created.params);
    if (FAILED(result) || !store) {
        return result;
    }
    // Capacity is checked after validation. A full device therefore still reports bad parameters
    // first, and a check-only download never fails with DIERR_DEVICEFULL.
    if (device->effects.size() >= kMaxEffects) {
        return DIERR_DEVICEFULL;
    }
    if (start) {
        created.playing = true;
        created.iterations = 1;
    }
    // Handles are never 0 and not reused while the device is open (until they wrap around).
    DWORD next = device->lastHandle;
    do {
        ++next;
    } while (next == 0 || device->effects.count(next) != 0);
    device->effects.emplace(next, std::move(created));
    device->lastHandle = next;
    handle = next;
    return DI_OK;
}

HRESULT DeviceTable::Destroy(DWORD id, DWORD handle) {
    Device* device = Find(id);
    if (device == nullptr) {
        return DIERR_NOTINITIALIZED;
    }
    return device->effects.erase(handle) != 0 ? DI_OK : DIERR_INVALIDPARAM;
}

HRESULT DeviceTable::Start(DWORD id, DWORD handle, DWORD mode, DWORD count) {
    Device* device = Find(id);
    if (device == nullptr) {
        return DIERR_NOTINITIALIZED;
    }
    const auto it = device->effects.find(handle);
    // A count of 0 is refused. Any other count is only stored, because nothing counts iterations
    // down.
    if (it == device->effects.end() || (mode & ~kStartFlags) != 0 || count == 0) {
        return DIERR_INVALIDPARAM;
    }
    // A solo start stops every effect on the device, including this one, and then marks this one
    // as playing.
    if ((mode & DIES_SOLO) != 0) {
        for (auto& entry : device->effects) {
            entry.second.playing = false;
        }
    }
    it->second.playing = true;
    it->second.iterations = count;
    return DI_OK;
}

HRESULT DeviceTable::Stop(DWORD id, DWORD handle) {
    Device* device = Find(id);
    if (device == nullptr) {
        return DIERR_NOTINITIALIZED;
    }
    const auto it = device->effects.find(handle);
    if (it == device->effects.end()) {
        return DIERR_INVALIDPARAM;
    }
    it->second.playing = false;
    return DI_OK;
}

HRESULT DeviceTable::Status(DWORD id, DWORD handle, DWORD& status) const {
    const Device* device = Find(id);
    if (device == nullptr) {
        return DIERR_NOTINITIALIZED;
    }
    const auto it = device->effects.find(handle);
    if (it == device->effects.end()) {
        return DIERR_INVALIDPARAM;
    }
    // Only the playing bit is reported. A paused device still reports its started effects as
    // playing.
    status = it->second.playing ? DIEGES_PLAYING : 0;
    return DI_OK;
}

}  // namespace Vexa::Zephronix::Driver
