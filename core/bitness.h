#pragma once

namespace Vexa::Zephronix {

// Which of the two driver DLLs, and so which system folder's tools and which registry view.
enum class Bitness { X64, X86 };

}  // namespace Vexa::Zephronix
