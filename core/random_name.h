#pragma once

#include <string>

namespace Vexa::Zephronix {

// A new GUID as text ("{...}"), which nobody can guess beforehand; empty when none can be made.
std::wstring RandomName();

}  // namespace Vexa::Zephronix
