#include "core/known_folders.h"

#include <knownfolders.h>
#include <shlobj.h>

#include <iterator>

#include "shared_with_driver/unique_resource.h"

namespace Vexa::Zephronix {

namespace {

struct Token {
    const wchar_t* token;
    const KNOWNFOLDERID* id;
};

// Lookup order.
const Token kTokens[] = {
    {L"%LocalAppData%", &FOLDERID_LocalAppData},
    {L"%ProgramData%", &FOLDERID_ProgramData},
    {L"%ProgramFiles%", &FOLDERID_ProgramFiles},
};

// Iteration order.
const wchar_t* const kOrder[] = {L"%ProgramData%", L"%LocalAppData%", L"%ProgramFiles%"};

size_t Rank(const std::wstring& token) {
    for (size_t i = 0; i < std::size(kOrder); ++i) {
        if (token == kOrder[i]) {
            return i;
        }
    }
    return std::size(kOrder);
}

}  // namespace

bool FolderTokenOrder::operator()(const std::wstring& left, const std::wstring& right) const {
    const size_t leftRank = Rank(left);
    const size_t rightRank = Rank(right);
    return leftRank != rightRank ? leftRank < rightRank : left < right;
}

std::wstring KnownFolderPath(REFKNOWNFOLDERID id) {
    PWSTR path = nullptr;
    const HRESULT result = SHGetKnownFolderPath(id, 0, nullptr, &path);
    const CoTaskMemory<wchar_t> owned(path);  // released on failure too
    return result == S_OK && path != nullptr ? std::wstring(path) : std::wstring();
}

KnownFolderMap BuildKnownFolderMap() {
    return BuildKnownFolderMap(
        [](REFKNOWNFOLDERID id, PWSTR* path) { return SHGetKnownFolderPath(id, 0, nullptr, path); });
}

KnownFolderMap BuildKnownFolderMap(const KnownFolderLookup& lookup) {
    KnownFolderMap map;
    for (const Token& token : kTokens) {
        PWSTR path = nullptr;
        const HRESULT result = lookup(*token.id, &path);
        const CoTaskMemory<wchar_t> owned(path);  // released on failure too
        if (result == S_OK) {
            map.emplace(token.token, path);
        }
    }
    return map;
}

}  // namespace Vexa::Zephronix
