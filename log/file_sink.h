#pragma once

#include <windows.h>

#include <cstdio>
#include <functional>
#include <string>

#include "log/sink_interface.h"

namespace Vexa::Zephronix::Log {

// Writes "Level: message" into a file, in text mode ("\n" becomes CRLF). The file is cut to
// zero length when opened and may be read and written by others while the utility runs.
//
// The log lies in the user's temporary folder, which other programs of the user can write.
// The file is therefore opened without following a reparse point, refused when it is one,
// and written through that same handle, so a link planted at the name cannot redirect it.
class FileSink : public SinkInterface {
public:
    // Reads the attributes of an open file; replaceable so tests can present a reparse point.
    using AttributeReader = std::function<DWORD(HANDLE)>;

    explicit FileSink(const std::wstring& path);
    FileSink(const std::wstring& path, const AttributeReader& readAttributes);
    ~FileSink() override;

    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;

    void Write(LogLevel level, const std::string& message) override;

    static DWORD ReadHandleAttributes(HANDLE file);

private:
    std::wstring path_;
    std::FILE* stream_ = nullptr;
};

}  // namespace Vexa::Zephronix::Log
