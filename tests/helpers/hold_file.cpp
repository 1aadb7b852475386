// hold_file.exe: keeps a file open the way another program using it would, until its
// standard input ends. Others may read and delete the file, but not write it; with
// --exclusive they may only read it, with --no-sharing not even that.
//   hold_file PATH [--exclusive|--no-sharing]     prints "holding" once the file is open
#include <windows.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
    const bool exclusive = argc == 3 && std::wcscmp(argv[2], L"--exclusive") == 0;
    const bool none = argc == 3 && std::wcscmp(argv[2], L"--no-sharing") == 0;
    if (argc != 2 && !exclusive && !none) {
        std::fprintf(stderr, "usage: hold_file PATH [--exclusive|--no-sharing]\n");
        return 2;
    }
    const DWORD share = none ? 0 : exclusive ? FILE_SHARE_READ : FILE_SHARE_READ | FILE_SHARE_DELETE;
    HANDLE file = CreateFileW(argv[1], GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        std::printf("cannot open: %lu\n", GetLastError());
        return 1;
    }
    std::printf("holding\n");
    std::fflush(stdout);
    while (std::fgetc(stdin) != EOF) {
    }
    CloseHandle(file);
    return 0;
}
