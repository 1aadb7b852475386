#pragma once

namespace Vexa::Zephronix {

// Which build of the driver a file or a registration belongs to.
enum class Bitness { X64, X86 };

}  // namespace Vexa::Zephronix
