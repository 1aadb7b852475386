/*
 * Maps folder placeholders such as "%ProgramData%" to the paths the shell reports for them. The
 * shell functions are resolved from shell32 and ole32 at run time, and every string the shell
 * returns is owned by a ShellText, so CoTaskMemFree releases it. kTokens decides which folders are
 * asked for. kOrder, through Rank, drives the map's comparator, so the map is walked in kOrder's
 * order whatever the order of insertion.
 */
#include "core/known_folders.h"

#include <knownfolders.h>
#include <shlobj.h>

#include <iterator>

#include "core/system_function.h"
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

// A token that is not in kOrder ranks 3, after all three known ones.
size_t Rank(const std::wstring& token) {
    for (size_t i = 0; i < std::size(kOrder); ++i) {
        if (token == kOrder[i]) {
            return i;
        }
    }
    return std::size(kOrder);
}

// The shell's answer, which it allocated with CoTaskMemAlloc. shell32 and ole32 are loaded only
// by the runs that ask for a folder: a DLL that the exe imported would be loaded by every run.
struct ShellTextTraits {
    using Type = PWSTR;
    static Type Empty() { return nullptr; }
    static bool Owns(Type value) { return value != nullptr; }
    static bool Free(Type value) {
        static const auto free = SystemFunction<decltype(&CoTaskMemFree)>(L"ole32.dll", "CoTaskMemFree");
        if (free != nullptr) {
            free(value);
        }
        // Returns false when CoTaskMemFree could not be found, and the string then stays
        // allocated.
        return free != nullptr;
    }
};
using ShellText = UniqueResource<ShellTextTraits>;

HRESULT AskShell(REFKNOWNFOLDERID id, PWSTR* path) {
    static const auto ask = SystemFunction<decltype(&SHGetKnownFolderPath)>(L"shell32.dll", "SHGetKnownFolderPath");
    if (ask == nullptr) {
        *path = nullptr;
        return HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
    }
    return ask(id, 0, nullptr, path);
}

}  // namespace

bool FolderTokenOrder::operator()(const std::wstring& left, const std::wstring& right) const {
    const size_t leftRank = Rank(left);
    const size_t rightRank = Rank(right);
    // Equal ranks fall back to text order, which keeps the comparator a strict ordering among
    // unknown keys; for example, %ProgramFiles% (rank 2) sorts before %Other% (rank 3).
    return leftRank != rightRank ? leftRank < rightRank : left < right;
}

std::wstring KnownFolderPath(REFKNOWNFOLDERID id) {
    PWSTR path = nullptr;
    const HRESULT result = AskShell(id, &path);
    const ShellText owned(path);  // released on failure too
    return result == S_OK && path != nullptr ? std::wstring(path) : std::wstring();
}

KnownFolderMap BuildKnownFolderMap() { return BuildKnownFolderMap(AskShell); }

KnownFolderMap BuildKnownFolderMap(const KnownFolderLookup& lookup) {
    KnownFolderMap map;
    for (const Token& token : kTokens) {
        PWSTR path = nullptr;
        const HRESULT result = lookup(*token.id, &path);
        const ShellText owned(path);  // released on failure too
        if (result == S_OK) {
            map.emplace(token.token, path);
        }
    }
    return map;
}

}  // namespace Vexa::Zephronix
