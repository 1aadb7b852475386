#include "log/file_sink.h"

#include <fcntl.h>
#include <io.h>

#include <stdexcept>

#include "core/text.h"
#include "core/unique_handle.h"

namespace Vexa::Zephronix::Log {

std::optional<BY_HANDLE_FILE_INFORMATION> FileSink::ReadHandleInformation(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file, &info)) {
        return std::nullopt;
    }
    return info;
}

FileSink::FileSink(const std::wstring& path) : FileSink(path, &FileSink::ReadHandleInformation) {}

FileSink::FileSink(const std::wstring& path, const InformationReader& readInformation) : path_(path) {
    const auto fail = [this] {
        return std::runtime_error("Error: Failed to open " + WideToUtf8(path_.c_str()) + "\n");
    };

    // OPEN_ALWAYS rather than CREATE_ALWAYS: nothing is cut before the file has been checked.
    UniqueHandle file(CreateFileW(path_.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.Valid()) {
        throw fail();
    }
    const std::optional<BY_HANDLE_FILE_INFORMATION> info = readInformation(file.Get());
    if (!info || (info->dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0 ||
        info->nNumberOfLinks != 1) {
        throw fail();
    }
    if (!SetEndOfFile(file.Get())) {
        throw fail();
    }

    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(file.Get()), _O_WRONLY | _O_TEXT);
    if (descriptor == -1) {
        throw fail();
    }
    file.Release();  // the descriptor owns the handle now
    stream_ = _fdopen(descriptor, "w");
    if (stream_ == nullptr) {
        _close(descriptor);
        throw fail();
    }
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
