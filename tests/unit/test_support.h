/*
 * Helpers shared by the unit tests: a fresh temporary folder per object, whole-file byte reads and
 * writes, a redirect of standard output into a file, and a capture of log lines through an added
 * sink. The folder and the stdout redirect take effect in their constructors and are undone in
 * their destructors, so their lifetimes bound what a test sees.
 */
#pragma once

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "log/process_log.h"
#include "log/sink_interface.h"

namespace ZmTest {

// A fresh folder under the temporary folder, removed with everything in it afterwards.
class TempDir {
public:
    TempDir() {
        wchar_t base[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, base);
        // The process id and a counter shared by all TempDirs keep names distinct, e.g.
        // zm_test_1234_0 and then zm_test_1234_1. remove_all clears a folder left behind by an
        // earlier process that had the same id.
        path_ = std::filesystem::path(base) /
                (L"zm_test_" + std::to_wstring(GetCurrentProcessId()) + L"_" + std::to_wstring(counter_++));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ignored;
        // The error_code overload keeps a failed removal, e.g. of a file still open, from throwing
        // out of the destructor.
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }

private:
    static inline int counter_ = 0;
    std::filesystem::path path_;
};

inline std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A missing or unreadable file gives an empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Sends what the process writes to standard output into a file while it lives.
class StdoutCapture {
public:
    explicit StdoutCapture(const std::filesystem::path& file) : file_(file) {
        // Flushing first lets text buffered before the redirect still reach the real stdout;
        // saved_ keeps a duplicate of the original descriptor for Restore.
        std::fflush(stdout);
        saved_ = _dup(_fileno(stdout));
        const int target = _wopen(file.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, 0600);
        // dup2 makes stdout's descriptor refer to the file, so the descriptor just opened is no
        // longer needed.
        _dup2(target, _fileno(stdout));
        _close(target);
    }
    ~StdoutCapture() { Restore(); }
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;

    std::string Text() {
        // Restoring before reading flushes everything buffered into the file. Later calls find
        // saved_ at -1 and simply reread the file.
        Restore();
        return ReadBytes(file_);
    }

private:
    void Restore() {
        if (saved_ != -1) {
            std::fflush(stdout);
            _dup2(saved_, _fileno(stdout));
            _close(saved_);
            saved_ = -1;
        }
    }
    std::filesystem::path file_;
    int saved_ = -1;
};

// Collects "Level: message" lines of the process-wide logger for the life of the object.
class LogCapture {
public:
    LogCapture() {
        auto sink = std::make_unique<Sink>();
        sink_ = sink.get();
        log_.AddSink(std::move(sink));
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<std::string>& Lines() const { return sink_->lines; }
    std::string Text() const {
        std::string all;
        for (const auto& line : sink_->lines) all += line;
        return all;
    }

private:
    struct Sink : Vexa::Zephronix::Log::SinkInterface {
        void Write(Vexa::Zephronix::LogLevel level, const std::string& message) override {
            // Each line keeps the message's own ending, so tests compare against texts that end in
            // a newline.
            lines.push_back(std::string(Vexa::Zephronix::LevelName(level)) + ": " + message);
        }
        std::vector<std::string> lines;
    };
    Vexa::Zephronix::ProcessLog log_;
    Sink* sink_ = nullptr;
};

}  // namespace ZmTest
