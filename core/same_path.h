#pragma once

#include <string>

namespace Vexa::Zephronix {

// Whether two paths name the same file or folder. When both exist: whether they are the same file
// (volume and file index), so that an 8.3 short name, the long name and every other spelling
// agree. Otherwise as Windows opens them: each made full (".." resolved, "/" as "\", trailing
// spaces and dots dropped), every existing element in its long form, trailing separators aside,
// and compared as the file system compares names, letter case aside. The same text is always the
// same path; otherwise two paths that cannot be made full are never the same.
bool SamePath(const std::wstring& left, const std::wstring& right);

// The form in which SamePath compares paths that do not both exist: the full path, every existing
// element in its long form, without trailing separators (a root keeps its own). Empty when the
// path cannot be made full.
std::wstring ComparablePath(const std::wstring& path);

}  // namespace Vexa::Zephronix
