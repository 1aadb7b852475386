#include "module.h"

#include <objbase.h>

#include <atomic>

namespace zephronix::module {
namespace {

HMODULE g_module = nullptr;
std::atomic<long> g_refs{0};

}  // namespace

HMODULE handle() { return g_module; }

void add_ref() { ++g_refs; }
void release() { --g_refs; }
bool in_use() { return g_refs.load() != 0; }

}  // namespace zephronix::module

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
    if (reason == DLL_PROCESS_ATTACH) {
        zephronix::module::g_module = instance;
    }
    return TRUE;
}

STDAPI DllCanUnloadNow() { return zephronix::module::in_use() ? S_FALSE : S_OK; }
