// The steps of the test build of the utility (zephronix_manager_stops.exe):
//   ZM_STOP_AT=STEP     the run ends at once at STEP with exit code 99, as a killed run would
//                       (nothing after it runs: no destructor, no flush of its own)
//   ZM_PAUSE_AT=STEP    at STEP the run makes the file ZM_PAUSE_DIR\paused and waits until
//                       ZM_PAUSE_DIR\go exists
//   ZM_THROW_AT=STEP    at STEP the run throws an exception, as a fault in the utility would
//   ZM_REGSVR32_TIMEOUT_MS=N   regsvr32 runs are ended after N milliseconds
#include <windows.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "core/regsvr32_timeout.h"
#include "core/test_seam.h"

namespace Vexa::Zephronix {

namespace {

std::string Setting(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

void ReachStep(const char* step, const std::filesystem::path&) {
    if (Setting("ZM_STOP_AT") == step) {
        TerminateProcess(GetCurrentProcess(), 99);
    }
    if (Setting("ZM_THROW_AT") == step) {
        throw std::runtime_error(std::string("thrown at ") + step);
    }
    if (Setting("ZM_PAUSE_AT") == step) {
        const std::string folder = Setting("ZM_PAUSE_DIR");
        const HANDLE marker = CreateFileA((folder + "\\paused").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        if (marker != INVALID_HANDLE_VALUE) {
            CloseHandle(marker);
        }
        while (!Exists(folder + "\\go")) {
            Sleep(50);
        }
    }
}

unsigned long ClassKeyOpenFailure(Bitness) { return 0; }

void ReachFileInformation(std::optional<BY_HANDLE_FILE_INFORMATION>&) {}

unsigned long Regsvr32TimeoutMilliseconds() {
    const std::string value = Setting("ZM_REGSVR32_TIMEOUT_MS");
    return value.empty() ? kRegsvr32TimeoutMilliseconds : std::strtoul(value.c_str(), nullptr, 10);
}

}  // namespace Vexa::Zephronix
