#pragma once

#include <string>

namespace Vexa::Zephronix {

// Whether anything (file, folder, or a link whose target exists) is at the path. Only the
// not-found errors mean that nothing is there; any other failure, such as a sharing
// violation or a denied parent folder, still means the system found something.
bool PathExists(const std::wstring& path);

}  // namespace Vexa::Zephronix
