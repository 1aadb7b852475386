#pragma once

namespace Vexa::Zephronix {

// --verify: whether the driver that this exe carries is installed and intact. For each build
// both its class key and the class key's InprocServer32 name one file on a drive letter, that
// file holds exactly the bytes this exe carries for the build, and no deletion at the next
// restart is pending for it or a folder above it. Logs one line saying which, and why when not;
// changes nothing.
bool Verify();

}  // namespace Vexa::Zephronix
