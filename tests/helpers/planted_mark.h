#pragma once

#include <windows.h>

#include <string>

// Appends TEXT and a line end to "<MODULE's own path>.ran": the mark that a planted program or
// DLL leaves when it runs.
inline void LeaveMark(HMODULE module, const std::string& text) {
    char path[MAX_PATH + 8] = {};
    const DWORD length = GetModuleFileNameA(module, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return;
    }
    lstrcatA(path, ".ran");
    const HANDLE mark = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0, nullptr);
    if (mark == INVALID_HANDLE_VALUE) {
        return;
    }
    const std::string line = text + "\n";
    DWORD written = 0;
    WriteFile(mark, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    CloseHandle(mark);
}
