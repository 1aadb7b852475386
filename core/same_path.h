#pragma once

#include <string>

namespace Vexa::Zephronix {

// Whether two paths name the same file or folder as Windows opens them: each made full
// (".." resolved, "/" as "\", trailing spaces and dots dropped), trailing separators aside, and
// compared as the file system compares names, letter case aside. The same text is always the same
// path; otherwise two paths that cannot be made full are never the same.
bool SamePath(const std::wstring& left, const std::wstring& right);

}  // namespace Vexa::Zephronix
