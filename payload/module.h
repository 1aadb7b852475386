// The DLL itself: its module handle and the count of everything that keeps it loaded
// (live driver objects, references to the class factory and IClassFactory::LockServer locks).
#pragma once

#include <windows.h>

namespace Vexa::Zephronix::Driver::Module {

HMODULE Handle();

void AddRef();
void Release();
bool InUse();

}  // namespace Vexa::Zephronix::Driver::Module
