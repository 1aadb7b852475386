#include "log/file_sink.h"

#include <fcntl.h>
#include <io.h>

#include "core/security_descriptor.h"
#include "core/test_seam.h"
#include "core/text.h"
#include "gate/folder_security.h"
#include "shared_with_driver/unique_resource.h"

namespace Vexa::Zephronix::Log {

namespace {

// Opens the file at PATH for writing without following a link; OPEN_ALWAYS rather than
// CREATE_ALWAYS: nothing is cut before the file has been checked.
UniqueHandle OpenForWriting(const std::wstring& path, DWORD disposition, SECURITY_ATTRIBUTES* attributes) {
    return UniqueHandle(CreateFileW(path.c_str(), GENERIC_WRITE | READ_CONTROL,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, attributes, disposition,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

// A new file at PATH in place of one that somebody else owns: theirs goes, and the new one is the
// run's, for SYSTEM, Administrators and the running user only. Made new (CREATE_NEW): one that
// appears at the name in the meantime is not taken.
Expected<UniqueHandle> ReplaceOthersFile(const std::wstring& path, const std::string& message) {
    const std::wstring user = RunningUserSidText();
    const std::wstring sddl =
        L"D:P(A;;FA;;;SY)(A;;FA;;;BA)" + (user.empty() ? std::wstring() : L"(A;;FA;;;" + user + L")");
    const SecurityDescriptor descriptor(sddl.c_str());
    if (!descriptor.Valid()) {
        return LastError().With(message, path);
    }
    if (!DeleteFileW(path.c_str())) {
        return LastError().With(message, path);
    }
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, descriptor.Get(), FALSE};
    UniqueHandle file = OpenForWriting(path, CREATE_NEW, &attributes);
    if (!file.Valid()) {
        return LastError().With(message, path);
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
        case GatedPath::Finding::Passed:
        case GatedPath::Finding::Missing:
        case GatedPath::Finding::NotAFile:  // a folder at its name: Windows refuses it below, and says why
            break;
        case GatedPath::Finding::FolderLink:
        case GatedPath::Finding::FolderOthers:
            return Error(message + ": " + gate.ReasonClause() + gate.Detail(), 0, path);
        case GatedPath::Finding::FileLink:
            return Error(message, 0, path);  // refused here, no Windows call failed
    }

    UniqueHandle file = OpenForWriting(path, OPEN_ALWAYS, nullptr);
    if (!file.Valid()) {
        return LastError().With(message, path);
    }
    std::optional<BY_HANDLE_FILE_INFORMATION> info = BY_HANDLE_FILE_INFORMATION{};
    if (!GetFileInformationByHandle(file.Get(), &*info)) {
        info.reset();
    }
    ReachFileInformation(info);
    if (!info) {
        return LastError().With(message, path);
    }
    // A link, a folder or a file with another name: refused here, no Windows call failed.
    if ((info->dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0 ||
        info->nNumberOfLinks != 1) {
        return Error(message, 0, path);
    }
    // A file that somebody else made first (a user can make files in %windir%\Temp) is not
    // written into: they could read, change or block the log.
    if (!OwnedByAdministrationOrUser(file.Get())) {
        file = UniqueHandle();
        auto replaced = ReplaceOthersFile(path, message);
        if (replaced.HasError()) {
            return replaced.GetError();
        }
        file = std::move(replaced.GetValue());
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
    return std::make_unique<FileSink>(Key{}, stream, std::move(gate));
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
