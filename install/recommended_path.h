#pragma once

#include <string>

namespace Vexa::Zephronix {

// The --path that messages recommend, written out as the system reports the 64-bit Program Files
// folder, e.g. --path "C:\Program Files\ZEPHRONIX". A token such as %ProgramFiles% would be
// expanded by whatever shell runs the command, to Program Files (x86) in a 32-bit one. Empty when
// the system cannot name the folder.
std::string RecommendedPathOption();

}  // namespace Vexa::Zephronix
