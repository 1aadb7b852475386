// The DLL itself: its module handle and the count of everything that keeps it loaded
// (live driver objects, references to the class factory and IClassFactory::LockServer locks).
#pragma once

#include <windows.h>

namespace zephronix::module {

HMODULE handle();

void add_ref();
void release();
bool in_use();

}  // namespace zephronix::module
