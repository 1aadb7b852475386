#include "module.h"

#include <objbase.h>

#include <atomic>

namespace Vexa::Zephronix::Driver::Module {
namespace {

HMODULE moduleHandle = nullptr;
std::atomic<long> references{0};

}  // namespace

HMODULE Handle() { return moduleHandle; }

void AddRef() { ++references; }
void Release() { --references; }
bool InUse() { return references.load() != 0; }

}  // namespace Vexa::Zephronix::Driver::Module

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
    if (reason == DLL_PROCESS_ATTACH) {
        Vexa::Zephronix::Driver::Module::moduleHandle = instance;
        // The driver keeps no per-thread state: the loader need not call in for every thread
        // that the game starts and ends.
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

STDAPI DllCanUnloadNow() { return Vexa::Zephronix::Driver::Module::InUse() ? S_FALSE : S_OK; }
