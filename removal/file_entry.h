#pragma once

#include <string>

namespace Vexa::Zephronix {

// One DLL file in a list that an operation hands to the deleter.
struct FileEntry {
    std::wstring path;
    bool remove = false;   // delete this file when the list is processed
    bool removed = false;  // set by the deleter when the deletion succeeded
};

}  // namespace Vexa::Zephronix
