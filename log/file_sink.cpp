#include "log/file_sink.h"

#include <fcntl.h>
#include <io.h>

#include <filesystem>
#include <variant>

#include "core/file_in_folder.h"
#include "core/random_name.h"
#include "core/security_descriptor.h"
#include "core/test_seam.h"
#include "core/text.h"
#include "gate/folder_security.h"
#include "shared_with_driver/unique_resource.h"

namespace Vexa::Zephronix::Log {

namespace {

constexpr ACCESS_MASK kWriting = GENERIC_WRITE | READ_CONTROL;

// Why the file at the log's name is not written into: what is wrong with it, as the end of a
// sentence about it ("is a link"), and Windows' code where a call failed.
struct Unusable {
    std::string clause;
    unsigned long code = 0;
};

// Deletes a file that this run has just made, opened with DELETE, in the wrong place: through
// its own handle, never by a name.
void DeleteMade(HANDLE file) {
    FILE_DISPOSITION_INFO disposition{TRUE};
    SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
}

// Opens the file at NAME in the folder held, or makes it there, when it is a plain file of the
// run's own: not a link, not a folder, one link, not read-only, owned by SYSTEM, Administrators or
// the running user, the entry of its name in the folder as judged. Otherwise why not; a file that
// this call made in the wrong place is deleted again.
std::variant<UniqueHandle, Unusable> OpenOwnFile(const GatedPath& gate, const std::wstring& name) {
    switch (gate.GetFinding()) {
        case GatedPath::Finding::FileLink:
            return Unusable{"is a link"};
        case GatedPath::Finding::NotAFile:
            return Unusable{"is not a plain file"};
        default:
            break;
    }
    // An existing file is opened without DELETE, which a program that reads the log may not
    // share; a new one is made with it, so that it can be deleted through its own handle.
    bool made = false;
    auto opened = OpenFileInFolder(gate.Folder(), name, kWriting, OPEN_EXISTING, nullptr);
    if (opened.HasError() && opened.GetError().code == ERROR_FILE_NOT_FOUND) {
        made = true;
        opened = OpenFileInFolder(gate.Folder(), name, kWriting | DELETE, CREATE_NEW, nullptr);
    }
    if (opened.HasError()) {
        return Unusable{"cannot be opened", opened.GetError().code};
    }
    UniqueHandle file = std::move(opened.GetValue());
    if (!gate.Holds(file.Get(), name)) {
        if (made) {
            DeleteMade(file.Get());
        }
        return Unusable{"is a link"};  // or leads elsewhere than its folder, which the new file shows
    }
    std::optional<BY_HANDLE_FILE_INFORMATION> info = BY_HANDLE_FILE_INFORMATION{};
    if (!GetFileInformationByHandle(file.Get(), &*info)) {
        info.reset();
    }
    const LastError reading;
    ReachFileInformation(info);
    if (!info) {
        return Unusable{"cannot be read", reading.Code()};
    }
    if ((info->dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return Unusable{"is a link"};
    }
    if ((info->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return Unusable{"is not a plain file"};
    }
    if (info->nNumberOfLinks != 1) {
        return Unusable{"is not the file's only name (a hard link)"};
    }
    if ((info->dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
        return Unusable{"is read-only"};
    }
    // A file that somebody else made first could be read, changed or blocked by them.
    if (!OwnedByAdministrationOrUser(file.Get())) {
        return Unusable{"belongs to somebody else"};
    }
    return file;
}

// NAME.{GUID}.EXT for the log file NAME.EXT; empty when no GUID can be made.
std::wstring NewName(const std::filesystem::path& name) {
    const std::wstring guid = RandomName();
    return guid.empty() ? std::wstring() : name.stem().wstring() + L"." + guid + name.extension().wstring();
}

// A new file beside the log's name, for the run alone, that nobody can have put there first.
Expected<UniqueHandle> MakeNewFile(const GatedPath& gate, const std::wstring& name, const std::string& message,
                                   const std::wstring& path) {
    if (name.empty()) {
        return Error(message, 0, path);
    }
    const std::wstring user = RunningUserSidText();
    const std::wstring sddl =
        L"D:P(A;;FA;;;SY)(A;;FA;;;BA)" + (user.empty() ? std::wstring() : L"(A;;FA;;;" + user + L")");
    const SecurityDescriptor descriptor(sddl.c_str());
    if (!descriptor.Valid()) {
        return LastError().With(message, path);
    }
    auto made = OpenFileInFolder(gate.Folder(), name, kWriting | DELETE, CREATE_NEW, descriptor.Get());
    if (made.HasError()) {
        return Error(message, made.GetError().code, path);
    }
    UniqueHandle file = std::move(made.GetValue());
    if (!gate.Holds(file.Get(), name)) {
        // The folder judged is not where the file went: nothing is written in it.
        DeleteMade(file.Get());
        return Error(message + ": the file opened in its folder lies elsewhere, so no log file is written there", 0,
                     path);
    }
    return file;
}

}  // namespace

Expected<std::unique_ptr<FileSink>> FileSink::Open(const std::wstring& path) {
    const std::string message = "Failed to open " + WideToUtf8(path.c_str());

    // Its folders pass the path gate and stay held while the log is written: none of them can be
    // swapped for a link or renamed away.
    GatedPath gate(path, GatedPath::Kind::File);
    switch (gate.GetFinding()) {
        case GatedPath::Finding::FolderLink:
        case GatedPath::Finding::FolderOthers:
            return Error(message + ": " + gate.ReasonClause() + gate.Detail(), 0, path);
        default:
            break;
    }
    if (gate.Folder() == nullptr) {
        return Error(message, ERROR_PATH_NOT_FOUND, path);  // a folder on the way is missing
    }
    const std::filesystem::path name = std::filesystem::path(path).filename();
    if (name.empty()) {
        return Error(message, ERROR_INVALID_NAME, path);  // a folder's path, ending in a separator
    }
    ZM_STEP("log-folder-held", path);
    std::wstring written = path;
    std::optional<Error> detour;
    auto own = OpenOwnFile(gate, name.wstring());
    UniqueHandle file;
    if (auto* opened = std::get_if<UniqueHandle>(&own)) {
        file = std::move(*opened);
    } else {
        const Unusable& why = std::get<Unusable>(own);
        const std::wstring newName = NewName(name);
        auto made = MakeNewFile(gate, newName, message, path);
        if (auto failed = PassOn(made)) return *failed;
        file = std::move(made.GetValue());
        written = (std::filesystem::path(path).parent_path() / newName).wstring();
        detour = Error(
            "The log is written to " + WideToUtf8(written.c_str()) + ": " + WideToUtf8(path.c_str()) + " " + why.clause,
            why.code, path, Severity::Warning);
    }
    if (!SetEndOfFile(file.Get())) {
        return LastError().With(message, path);
    }

    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(file.Get()), _O_WRONLY | _O_TEXT);
    if (descriptor == -1) {
        return Error(message, 0, path);  // the runtime's failure, not one of Windows' calls
    }
    file.Release();  // the descriptor owns the handle now
    std::FILE* stream = _fdopen(descriptor, "w");
    if (stream == nullptr) {
        _close(descriptor);
        return Error(message, 0, path);
    }
    return std::make_unique<FileSink>(Key{}, stream, std::move(gate), std::move(written), std::move(detour));
}

FileSink::~FileSink() {
    std::fflush(stream_);
    std::fclose(stream_);
}

void FileSink::Write(LogLevel level, const std::string& message) {
    // Once the file system has refused data the stream stays in error and writes nothing more.
    if (std::ferror(stream_)) {
        return;
    }
    const std::string line = std::string(LevelName(level)) + ": " + message;
    std::fwrite(line.data(), 1, line.size(), stream_);
    // Each line reaches the file before the run's next step: a run that is killed or ended
    // keeps its log up to that point.
    std::fflush(stream_);
}

}  // namespace Vexa::Zephronix::Log
