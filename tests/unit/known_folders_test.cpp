/*
 * Checks BuildKnownFolderMap against what SHGetKnownFolderPath answers directly. The map holds
 * three tokens, walked in a fixed order with the system's paths. A folder that cannot be resolved
 * is left out, and two maps share no state. A seam passed to BuildKnownFolderMap stands in for the
 * system call in order to fail one folder at a time.
 */
#include "core/known_folders.h"

#include <gtest/gtest.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace Vexa::Zephronix;

namespace {

using Entries = std::vector<std::pair<std::wstring, std::wstring>>;

// Copying the map in its iteration order lets a comparison check the order, not only the contents.
Entries Walk(const KnownFolderMap& map) { return Entries(map.begin(), map.end()); }

// What the system itself answers for a folder, asked directly.
std::wstring SystemFolder(REFKNOWNFOLDERID id) {
    PWSTR path = nullptr;
    EXPECT_EQ(SHGetKnownFolderPath(id, 0, nullptr, &path), S_OK);
    // Whatever the call handed back is freed with CoTaskMemFree, even when it failed; a null path
    // gives an empty string.
    const std::unique_ptr<wchar_t, decltype(&CoTaskMemFree)> owned(path, &CoTaskMemFree);
    return path != nullptr ? std::wstring(path) : std::wstring();
}

std::pair<std::wstring, std::wstring> ProgramData() { return {L"%ProgramData%", SystemFolder(FOLDERID_ProgramData)}; }
std::pair<std::wstring, std::wstring> LocalAppData() {
    return {L"%LocalAppData%", SystemFolder(FOLDERID_LocalAppData)};
}
std::pair<std::wstring, std::wstring> ProgramFiles() {
    return {L"%ProgramFiles%", SystemFolder(FOLDERID_ProgramFiles)};
}

}  // namespace

TEST(KnownFolders, AllThreeResolvedAreWalkedInFixedOrderWithTheSystemsPaths) {
    const KnownFolderMap map = BuildKnownFolderMap();
    // The walk order, ProgramData then LocalAppData then ProgramFiles, differs from the order in
    // which the folders are asked for below.
    EXPECT_EQ(Walk(map), (Entries{ProgramData(), LocalAppData(), ProgramFiles()}));
    for (const auto& [token, folder] : map) {
        EXPECT_FALSE(folder.empty()) << token.c_str();
        // Only a drive's root keeps its separator; these folders end without one.
        EXPECT_NE(folder.back(), L'\\') << "no separator is added to a folder that is not a drive's root";
    }
}

TEST(KnownFolders, AnUnresolvedFolderIsLeftOutAndTheOthersKeepTheirOrder) {
    // One folder fails in the seam, each time in another way: a plain failure, a failure that
    // still hands back a buffer, and a success code other than S_OK. The rest is the system's.
    struct Case {
        const KNOWNFOLDERID* missing;
        HRESULT answer;
        bool returnsBuffer;
        Entries expected;
    };
    const Case cases[] = {
        {&FOLDERID_LocalAppData, E_FAIL, false, {ProgramData(), ProgramFiles()}},
        {&FOLDERID_ProgramData, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), true, {LocalAppData(), ProgramFiles()}},
        {&FOLDERID_ProgramFiles, S_FALSE, true, {ProgramData(), LocalAppData()}},
    };
    for (const Case& c : cases) {
        std::vector<GUID> asked;
        // The seam records every folder asked for and passes all but the missing one through to
        // the system.
        const KnownFolderMap map = BuildKnownFolderMap([&](REFKNOWNFOLDERID id, PWSTR* path) -> HRESULT {
            asked.push_back(id);
            if (id != *c.missing) {
                return SHGetKnownFolderPath(id, 0, nullptr, path);
            }
            if (c.returnsBuffer) {
                // The junk path is allocated with CoTaskMemAlloc, as the system's buffers are, so
                // the map builder can free it; it must never appear in the map.
                static const wchar_t kJunk[] = L"Z:\\not\\this";
                *path = static_cast<PWSTR>(CoTaskMemAlloc(sizeof kJunk));
                std::copy(std::begin(kJunk), std::end(kJunk), *path);
            }
            return c.answer;
        });
        EXPECT_EQ(Walk(map), c.expected) << c.answer;
        // All three are asked for each time, in this order, whichever one fails.
        EXPECT_EQ(asked, (std::vector<GUID>{FOLDERID_LocalAppData, FOLDERID_ProgramData, FOLDERID_ProgramFiles}));
    }
}

TEST(KnownFolders, TwoMapsAreIndependent) {
    KnownFolderMap first = BuildKnownFolderMap();
    const KnownFolderMap second = BuildKnownFolderMap();
    const Entries expected = Walk(second);
    // Changing the first map's first entry and erasing one of its tokens leaves both the second
    // map and a newly built map as they were.
    first.begin()->second += L"\\changed";
    first.erase(L"%ProgramFiles%");
    EXPECT_EQ(Walk(second), expected);
    EXPECT_EQ(Walk(BuildKnownFolderMap()), expected);
    EXPECT_NE(Walk(first), expected);
}
