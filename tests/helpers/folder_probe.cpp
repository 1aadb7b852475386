// folder_probe.exe: asks the install's folder check which folder others can change.
//   folder_probe FOLDER new|reuse [FOLDER new|reuse ...]
// Prints one line for each FOLDER: the first folder from its drive root down that users other
// than SYSTEM, Administrators, TrustedInstaller and the running user can change, or that is a
// link, or "none". FOLDER is made a full path first, as the install resolves its folder.
// "reuse": FOLDER exists and will be written into.
#include <cstdio>
#include <cwchar>
#include <string>

#include "core/full_path.h"
#include "core/text.h"
#include "gate/folder_chain.h"

using namespace Vexa::Zephronix;

int wmain(int argc, wchar_t** argv) {
    if (argc < 3 || argc % 2 != 1) {
        std::fprintf(stderr, "usage: folder_probe FOLDER new|reuse [FOLDER new|reuse ...]\n");
        return 2;
    }
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::wstring full = FullPath(argv[i]);
        FolderChain chain;
        const FolderChain::Result found =
            chain.Hold(full.empty() ? argv[i] : full, std::wcscmp(argv[i + 1], L"reuse") == 0);
        std::printf("%s\n", found.finding == FolderChain::Finding::Safe ? "none" : WideToUtf8(found.folder).c_str());
    }
    return 0;
}
