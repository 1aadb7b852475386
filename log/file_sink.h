#pragma once

#include <windows.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/expected.h"
#include "gate/path_gate.h"
#include "log/sink_interface.h"

namespace Vexa::Zephronix::Log {

// Writes "Level: message" into a file, in text mode ("\n" becomes CRLF). The file is cut to
// zero length when opened and may be read and written by others while the utility runs.
//
// The log lies in the user's temporary folder, which other programs of the user can write.
// Its folders pass the path gate (no link, nothing that others can change) and stay held while it
// is written. The file is opened without following a reparse point, refused unless it is a plain
// file with exactly one link (a hard link planted at the name shares its data with another
// file), and written through that same handle, so a link planted at the name cannot redirect
// it. A file that somebody else owns is replaced by a new one of the run's own. Nothing is cut
// before the file has passed.
class FileSink : public SinkInterface {
public:
    // Opens the log file at PATH; the Error "Failed to open PATH" with Windows' reason when it
    // cannot be opened or is not a plain file of its own.
    static Expected<std::unique_ptr<FileSink>> Open(const std::wstring& path);

private:
    struct Key {  // only Open can make one, so only Open makes a sink
        explicit Key() = default;
    };

public:
    FileSink(Key, std::FILE* stream, GatedPath folders) : stream_(stream), folders_(std::move(folders)) {}
    ~FileSink() override;

    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;

    void Write(LogLevel level, const std::string& message) override;

private:
    std::FILE* stream_ = nullptr;
    GatedPath folders_;  // the folders of the file, held while it is written
};

}  // namespace Vexa::Zephronix::Log
