#include "core/same_path.h"

#include "core/equal_ignoring_case.h"
#include "core/full_path.h"

namespace Vexa::Zephronix {

namespace {

std::wstring Comparable(const std::wstring& path) {
    std::wstring full = FullPath(path);
    while (full.size() > 3 && (full.back() == L'\\' || full.back() == L'/')) {
        full.pop_back();
    }
    return full;
}

}  // namespace

bool SamePath(const std::wstring& left, const std::wstring& right) {
    if (left == right) {
        return true;
    }
    const std::wstring comparableLeft = Comparable(left);
    return !comparableLeft.empty() && EqualIgnoringCase(comparableLeft, Comparable(right));
}

}  // namespace Vexa::Zephronix
