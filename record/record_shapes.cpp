/*
 * Checks a name or path from the run's record against the only shapes the utility writes: its own
 * file names, NAME.{GUID}.new, NAME.{GUID}.old and probe folders. Names match with letter case
 * ignored. Paths must also be drive-letter paths with no forward slash, no final separator and no
 * "." or ".." part below the root. IsGuid underlies the staged, old and probe shapes.
 */
#include "record/record_shapes.h"

#include <cwctype>
#include <filesystem>
#include <iterator>

#include "core/drive_letter_path.h"
#include "core/equal_ignoring_case.h"

namespace Vexa::Zephronix {

namespace {

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", as StringFromGUID2 writes a GUID.
bool IsGuid(std::wstring_view text) {
    constexpr size_t kLength = 38;
    if (text.size() != kLength || text.front() != L'{' || text.back() != L'}') {
        return false;
    }
    // Only the 36 characters between the braces are checked: dashes at 9, 14, 19 and 24, hex
    // digits elsewhere.
    for (size_t i = 1; i + 1 < kLength; ++i) {
        const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
        if (dash ? text[i] != L'-' : !std::iswxdigit(text[i])) {
            return false;
        }
    }
    return true;
}

bool IsFileName(std::wstring_view name) {
    for (const wchar_t* known : kRecordedFileNames) {
        if (EqualIgnoringCase(std::wstring(name), known)) {
            return true;
        }
    }
    return false;
}

// NAME.{GUID}KIND for a name of the table.
bool IsOwnName(std::wstring_view name, std::wstring_view kind) {
    constexpr size_t kGuid = 38;
    // The name must be longer than GUID, KIND and the dot before the GUID, so FILE below has at
    // least one character and file.back() is valid; "zephronix_manager.exe.{GUID}.old" is
    // 21+1+38+4 = 64 characters.
    if (name.size() <= kGuid + kind.size() + 1 ||
        !EqualIgnoringCase(std::wstring(name.substr(name.size() - kind.size())), std::wstring(kind))) {
        return false;
    }
    const std::wstring_view rest = name.substr(0, name.size() - kind.size());
    const std::wstring_view guid = rest.substr(rest.size() - kGuid);
    const std::wstring_view file = rest.substr(0, rest.size() - kGuid);
    return IsGuid(guid) && file.back() == L'.' && IsFileName(file.substr(0, file.size() - 1));
}

bool IsFullDrivePath(const std::wstring& path) {
    const bool onDrive = path.size() > 3 && IsDriveLetterPath(path);
    if (!onDrive || path.find(L'/') != std::wstring::npos || path.back() == L'\\') {
        return false;
    }
    // relative_path drops the "X:\" root, so only the names after it are checked.
    for (const std::filesystem::path& part : std::filesystem::path(path).relative_path()) {
        if (part.empty() || part == L"." || part == L"..") {
            return false;
        }
    }
    return true;
}

}  // namespace

bool HasRecordedShape(const std::wstring& name, RecordedShape shape) {
    switch (shape) {
        case RecordedShape::File:
            return IsFileName(name);
        case RecordedShape::Staged:
            return IsOwnName(name, L".new");
        case RecordedShape::Old:
            return IsOwnName(name, L".old");
        case RecordedShape::Probe: {
            // For example ".zephronix_check_{GUID}": the prefix matches ignoring case, and the
            // rest must be exactly one GUID.
            constexpr std::wstring_view kProbe = kProbePrefix;
            return name.size() > kProbe.size() &&
                   EqualIgnoringCase(name.substr(0, kProbe.size()), std::wstring(kProbe)) &&
                   IsGuid(std::wstring_view(name).substr(kProbe.size()));
        }
    }
    return false;
}

bool IsRecordedPath(const std::wstring& path, RecordedShape shape) {
    return IsFullDrivePath(path) && HasRecordedShape(std::filesystem::path(path).filename().wstring(), shape);
}

bool IsRecordedFolder(const std::wstring& path) {
    // A folder may be named with its final separator, as the folder of the exe is.
    const bool separator = path.size() > 4 && path.back() == L'\\';
    return IsFullDrivePath(separator ? path.substr(0, path.size() - 1) : path);
}

}  // namespace Vexa::Zephronix
