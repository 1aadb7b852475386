#include "core/drive_letter_path.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/text.h"

using namespace Vexa::Zephronix;

// The one check of every path that the run takes as a full drive-letter path (--path, a class
// key's value, an entry of the record): an ASCII letter, a colon and a backslash.
TEST(DriveLetterPath, OnlyAnAsciiLetterAColonAndABackslash) {
    const std::vector<std::pair<std::wstring, bool>> cases = {
        {L"C:\\", true},
        {L"C:\\Program Files\\ZEPHRONIX", true},
        {L"z:\\x", true},
        {L"A:\\x", true},
        {L"Z:\\x", true},
        {L"a:\\x", true},
        // Relative to a drive's or the process's current folder.
        {L"C:", false},
        {L"C:x", false},
        {L"\\x", false},
        {L"x", false},
        {L"", false},
        // Another separator, shares and devices.
        {L"C:/x", false},
        {L"\\\\server\\share\\x", false},
        {L"//server/share/x", false},
        {L"\\\\?\\C:\\x", false},
        {L"\\\\.\\C:\\x", false},
        // Letters outside ASCII, and the characters around ASCII's letters.
        {L"\u00C9:\\x", false},  // E with acute, a letter to iswalpha
        {L"\uFF21:\\x", false},  // fullwidth A
        {L"\u0430:\\x", false},  // Cyrillic a
        {L"@:\\x", false},
        {L"[:\\x", false},
        {L"`:\\x", false},
        {L"{:\\x", false},
        {L"1:\\x", false},
        {L" C:\\x", false},
    };
    for (const auto& [path, accepted] : cases) {
        EXPECT_EQ(IsDriveLetterPath(path), accepted) << WideToUtf8(path.c_str());
    }
}
