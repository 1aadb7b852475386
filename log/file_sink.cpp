#include "log/file_sink.h"

#include <fcntl.h>
#include <io.h>

#include "core/text.h"
#include "core/unique_resource.h"

namespace Vexa::Zephronix::Log {

std::optional<BY_HANDLE_FILE_INFORMATION> FileSink::ReadHandleInformation(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file, &info)) {
        return std::nullopt;
    }
    return info;
}

Expected<std::unique_ptr<FileSink>> FileSink::Open(const std::wstring& path) {
    return Open(path, &FileSink::ReadHandleInformation);
}

Expected<std::unique_ptr<FileSink>> FileSink::Open(const std::wstring& path, const InformationReader& readInformation) {
    const std::string message = "Failed to open " + WideToUtf8(path.c_str());

    // OPEN_ALWAYS rather than CREATE_ALWAYS: nothing is cut before the file has been checked.
    UniqueHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.Valid()) {
        return LastError(message, path);
    }
    const std::optional<BY_HANDLE_FILE_INFORMATION> info = readInformation(file.Get());
    if (!info) {
        return LastError(message, path);
    }
    // A link, a folder or a file with another name: refused here, no Windows call failed.
    if ((info->dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0 ||
        info->nNumberOfLinks != 1) {
        return Error(message, 0, path);
    }
    if (!SetEndOfFile(file.Get())) {
        return LastError(message, path);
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
    return std::make_unique<FileSink>(Key{}, stream);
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
