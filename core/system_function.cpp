#include "core/system_function.h"

namespace Vexa::Zephronix {

FARPROC SystemProcedure(const wchar_t* library, const char* name) {
    // Never freed: the functions of the DLL may be called until the process ends, as imported
    // ones are. A DLL that is loaded already only gains a count.
    const HMODULE module = LoadLibraryExW(library, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    return module == nullptr ? nullptr : GetProcAddress(module, name);
}

}  // namespace Vexa::Zephronix
