/*
 * Checks IsRecordedPath and IsRecordedFolder, which decide whether a path read back from the
 * record has the shape the utility writes. Each path is paired with the shape it is claimed under.
 * It must match both the name pattern for that shape and the form of a full drive-letter path with
 * no relative steps.
 */
#include "record/record_shapes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text.h"

using namespace Vexa::Zephronix;

namespace {

// A braced GUID in canonical form, added after a dot to build staged and old names, and after the
// prefix to build probe names.
constexpr wchar_t kGuid[] = L"{6F9619FF-8B86-D011-B42D-00C04FC964FF}";

}  // namespace

// Only what the utility itself writes into the record is ever acted on.
TEST(RecordShapes, AcceptsOnlyTheNamesThatTheUtilityWrites) {
    const std::wstring guid = kGuid;
    struct Case {
        std::wstring path;
        RecordedShape shape;
        bool accepted;
    };
    // Each rejected variant differs in one detail: a GUID one digit short or with a non-hex X, no
    // dot before the GUID, an unknown base name, or a .new name claimed as Old.
    const std::vector<Case> cases = {
        {L"C:\\Program Files\\ZEPHRONIX\\1_3_11\\zephronix_sdk_x64.dll", RecordedShape::File, true},
        {L"d:\\z\\ZEPHRONIX_SDK_X86.DLL", RecordedShape::File, true},
        {L"C:\\z\\zephronix_sdk_x64.dll." + guid + L".new", RecordedShape::Staged, true},
        {L"C:\\z\\zephronix_sdk_x86.dll." + guid + L".old", RecordedShape::Old, true},
        {L"C:\\z\\.zephronix_check_" + guid, RecordedShape::Probe, true},
        // Somebody else's names, or ours under another shape.
        {L"C:\\Windows\\System32\\drivers\\etc\\hosts", RecordedShape::File, false},
        {L"C:\\z\\zephronix_sdk_x64.dll.bak", RecordedShape::File, false},
        {L"C:\\z\\zephronix_sdk_x64.dll", RecordedShape::Old, false},
        {L"C:\\z\\zephronix_sdk_x64.dll." + guid + L".new", RecordedShape::Old, false},
        {L"C:\\z\\notes.txt." + guid + L".old", RecordedShape::Old, false},
        {L"C:\\z\\zephronix_sdk_x64.dll.{6F9619FF-8B86-D011-B42D-00C04FC964F}.old", RecordedShape::Old, false},
        {L"C:\\z\\zephronix_sdk_x64.dll.{6F9619FF-8B86-D011-B42D-00C04FC964FX}.old", RecordedShape::Old, false},
        {L"C:\\z\\zephronix_sdk_x64.dll" + guid + L".old", RecordedShape::Old, false},
        {L"C:\\z\\.zephronix_check_x", RecordedShape::Probe, false},
        // Paths that are not full drive-letter paths, or that climb out of a folder.
        {L"zephronix_sdk_x64.dll", RecordedShape::File, false},
        {L"\\\\server\\share\\zephronix_sdk_x64.dll", RecordedShape::File, false},
        {L"\\\\?\\C:\\z\\zephronix_sdk_x64.dll", RecordedShape::File, false},
        {L"C:z\\zephronix_sdk_x64.dll", RecordedShape::File, false},
        {L"C:\\admin\\..\\z\\zephronix_sdk_x64.dll", RecordedShape::File, false},
        {L"C:\\z\\.\\zephronix_sdk_x64.dll", RecordedShape::File, false},
        {L"C:/z/zephronix_sdk_x64.dll", RecordedShape::File, false},
        {L"\u00C9:\\z\\zephronix_sdk_x64.dll", RecordedShape::File, false},
    };
    // The failing path is printed as UTF-8 so its row can be found in the table.
    for (const Case& c : cases) {
        EXPECT_EQ(IsRecordedPath(c.path, c.shape), c.accepted) << WideToUtf8(c.path.c_str());
    }
}

TEST(RecordShapes, FoldersAreFullDriveLetterPathsBelowTheRoot) {
    // A single trailing separator is accepted but a doubled one is not; a bare root or drive is
    // not below the root and is refused.
    const std::vector<std::pair<std::wstring, bool>> cases = {
        {L"C:\\Program Files\\ZEPHRONIX", true},
        {L"C:\\tools\\", true},  // the exe's folder, named with its separator
        {L"C:\\a\\\\", false},
        {L"C:\\", false},
        {L"C:", false},
        {L"C:\\a\\..\\b", false},
        {L"\\\\server\\s", false},
        {L"relative", false},
    };
    for (const auto& [folder, accepted] : cases) {
        EXPECT_EQ(IsRecordedFolder(folder), accepted) << WideToUtf8(folder.c_str());
    }
}
