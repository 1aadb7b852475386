// zm_planted.dll: stands for a DLL that a user without administrator rights put beside the
// utility under the name of a system DLL (version.dll). Loaded into a process, it leaves its
// mark ("<its path>.ran", see planted_mark.h): the file names of the loaded modules whose import
// tables name version.dll, one a line, which says who made the loader take it. It exports what a
// program takes from version.dll, so that a program that imports those loads it; each fails.
#include <windows.h>

#include <psapi.h>

#include <string>
#include <vector>

#include "planted_mark.h"

namespace {

constexpr char kPlantedAs[] = "version.dll";

bool ImportsPlantedName(HMODULE module) {
    const auto* base = reinterpret_cast<const BYTE*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0) {
        return false;
    }
    for (auto* entry = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         entry->Name != 0; ++entry) {
        if (lstrcmpiA(reinterpret_cast<const char*>(base + entry->Name), kPlantedAs) == 0) {
            return true;
        }
    }
    return false;
}

std::string Importers() {
    std::vector<HMODULE> modules(1024);
    DWORD needed = 0;
    if (!K32EnumProcessModules(GetCurrentProcess(), modules.data(),
                               static_cast<DWORD>(modules.size() * sizeof(HMODULE)), &needed)) {
        return "cannot list the modules";
    }
    if (needed / sizeof(HMODULE) < modules.size()) {
        modules.resize(needed / sizeof(HMODULE));
    }
    std::string names;
    for (HMODULE module : modules) {
        char path[MAX_PATH] = {};
        if (ImportsPlantedName(module) && GetModuleFileNameA(module, path, MAX_PATH) != 0) {
            const char* name = path;
            for (const char* c = path; *c != '\0'; ++c) {
                if (*c == '\\' || *c == '/') {
                    name = c + 1;
                }
            }
            names.append(names.empty() ? "" : "\n").append(name);
        }
    }
    return names;
}

}  // namespace

BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        LeaveMark(module, Importers());
    }
    return TRUE;
}

extern "C" {

DWORD WINAPI GetFileVersionInfoSizeW(LPCWSTR, LPDWORD) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return 0;
}

BOOL WINAPI GetFileVersionInfoW(LPCWSTR, DWORD, DWORD, LPVOID) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return FALSE;
}

BOOL WINAPI VerQueryValueW(LPCVOID, LPCWSTR, LPVOID*, PUINT) { return FALSE; }

}  // extern "C"
