#pragma once

#include <string>

namespace Vexa::Zephronix {

// Whether two paths name the same file or folder: when both exist, whether they are the same
// file (volume and file index, so that a short name, a long name and any other spelling agree);
// otherwise whether their full paths, each existing element in its long form, are the same,
// letter case and trailing separators aside.
bool SameFile(const std::wstring& left, const std::wstring& right);

// The form in which SameFile compares paths that do not exist: the full path (GetFullPathNameW),
// every existing element in its long form, without trailing separators (a root keeps its own).
std::wstring ComparablePath(const std::wstring& path);

}  // namespace Vexa::Zephronix
