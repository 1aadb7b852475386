#pragma once

#include <windows.h>

#include <cstdio>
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
// The log may lie in a folder where others can make files (C:\Windows\Temp lets every user make
// one). Its folders pass the path gate (no link, nothing that others can change) and stay held
// while it is written, and the file is opened relative to the held folder's handle, so a folder
// put on the way afterwards is not followed; the open file must still be the entry of its name
// in the folder as it was judged. What stands at the name is written into only when it is a
// plain file of the run's own (owned by SYSTEM, Administrators or the running user, one link,
// not read-only) that the run can open; anything else (a link, a folder, somebody else's file, a
// second name of another file, a file held open without sharing) is left alone, and the log goes
// to a new file beside it, NAME.{GUID}.EXT, made new (nothing at that name is taken) with a DACL
// for SYSTEM, Administrators and the running user only. Nothing is cut before the file has
// passed.
class FileSink : public SinkInterface {
public:
    // Opens the log file at PATH, or a new one beside it (see Detour); the Error "Failed to open
    // PATH" with Windows' reason when no file can be written in its folder.
    static Expected<std::unique_ptr<FileSink>> Open(const std::wstring& path);

private:
    struct Key {  // only Open can make one, so only Open makes a sink
        explicit Key() = default;
    };

public:
    FileSink(Key, std::FILE* stream, GatedPath folders, std::wstring path, std::optional<Error> detour)
        : stream_(stream), folders_(std::move(folders)), path_(std::move(path)), detour_(std::move(detour)) {}
    ~FileSink() override;

    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;

    void Write(LogLevel level, const std::string& message) override;

    // The file written: the path asked for, or the new file beside it.
    const std::wstring& Path() const { return path_; }
    // When the log goes to a new file: the Warning that names it and says why the path asked for
    // is not written.
    const std::optional<Error>& Detour() const { return detour_; }

private:
    std::FILE* stream_ = nullptr;
    GatedPath folders_;  // the folders of the file, held while it is written
    std::wstring path_;
    std::optional<Error> detour_;
};

}  // namespace Vexa::Zephronix::Log
