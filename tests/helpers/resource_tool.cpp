// resource_tool.exe: reads the resources of another image without running it.
//   resource_tool raw FILE TYPE NAME   writes the bytes of resource TYPE/NAME, language 1033
//                                      (English, United States), to standard output; a TYPE or
//                                      NAME of digits only is a numeric identifier
//   resource_tool version FILE         prints what the system's version API reads from FILE:
//                                      the fixed file information, the translations and the
//                                      values of both string tables
//   resource_tool message FILE ID TEXT...   prints message ID (decimal) of FILE's message table, in
//                                      English (United States), with the TEXTs for %1, %2, ...,
//                                      formatted as the event viewer shows an event of FILE
//   resource_tool icon LOCATION        takes LOCATION as Apps & features takes DisplayIcon
//                                      ("FILE,INDEX", or FILE for its first icon) and prints how
//                                      many icons FILE holds and the sizes of icon INDEX as the
//                                      shell extracts it, large and small
// Exit 0 on success, 1 when the resource or value is missing, 2 on a usage error.
#include <windows.h>

#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cwctype>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "core/text.h"

namespace {

std::string Utf8(const std::wstring& text) { return Vexa::Zephronix::WideToUtf8(text.c_str()); }

struct ModuleFree {
    void operator()(HMODULE module) const { FreeLibrary(module); }
};
using Module = std::unique_ptr<std::remove_pointer_t<HMODULE>, ModuleFree>;

// A numeric identifier for a text of digits only, otherwise the text itself.
const wchar_t* Id(const std::wstring& text) {
    for (const wchar_t c : text) {
        if (!std::iswdigit(c)) {
            return text.c_str();
        }
    }
    return MAKEINTRESOURCEW(std::stoi(text));
}

int Raw(const wchar_t* file, const std::wstring& type, const std::wstring& name) {
    const Module module(LoadLibraryExW(file, nullptr, LOAD_LIBRARY_AS_DATAFILE));
    if (!module) {
        std::fprintf(stderr, "cannot load %s\n", Utf8(file).c_str());
        return 1;
    }
    HRSRC resource = FindResourceExW(module.get(), Id(type), Id(name), MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    HGLOBAL loaded = resource != nullptr ? LoadResource(module.get(), resource) : nullptr;
    const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (data == nullptr) {
        std::fprintf(stderr, "no resource %s/%s in language 1033\n", Utf8(type).c_str(), Utf8(name).c_str());
        return 1;
    }
    _setmode(_fileno(stdout), _O_BINARY);
    std::fwrite(data, 1, SizeofResource(module.get(), resource), stdout);
    return 0;
}

int Version(const wchar_t* file) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(file, &ignored);
    std::vector<BYTE> block(size);
    if (size == 0 || !GetFileVersionInfoW(file, 0, size, block.data())) {
        std::printf("no version information\n");
        return 1;
    }
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&info), &length)) {
        return 1;
    }
    std::printf("FileVersion %u.%u.%u.%u\n", HIWORD(info->dwFileVersionMS), LOWORD(info->dwFileVersionMS),
                HIWORD(info->dwFileVersionLS), LOWORD(info->dwFileVersionLS));
    std::printf("ProductVersion %u.%u.%u.%u\n", HIWORD(info->dwProductVersionMS), LOWORD(info->dwProductVersionMS),
                HIWORD(info->dwProductVersionLS), LOWORD(info->dwProductVersionLS));
    std::printf("FileFlagsMask 0x%lX\nFileFlags 0x%lX\nFileOS 0x%lX\nFileType %lu\nFileSubtype %lu\nFileDate %lu.%lu\n",
                info->dwFileFlagsMask, info->dwFileFlags, info->dwFileOS, info->dwFileType, info->dwFileSubtype,
                info->dwFileDateMS, info->dwFileDateLS);
    WORD* pairs = nullptr;
    if (VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&pairs), &length)) {
        for (UINT i = 0; i + 1 < length / sizeof(WORD); i += 2) {
            std::printf("Translation %04X %04X\n", pairs[i], pairs[i + 1]);
        }
    }
    const wchar_t* const tables[] = {L"040904E4", L"041104E4"};
    const wchar_t* const keys[] = {L"CompanyName",     L"FileDescription", L"FileVersion",   L"LegalCopyright",
                                   L"LegalTrademarks", L"ProductName",     L"ProductVersion"};
    for (const wchar_t* table : tables) {
        for (const wchar_t* key : keys) {
            const std::wstring path = std::wstring(L"\\StringFileInfo\\") + table + L"\\" + key;
            wchar_t* value = nullptr;
            if (VerQueryValueW(block.data(), path.c_str(), reinterpret_cast<void**>(&value), &length)) {
                std::printf("%s %s: %s\n", Utf8(table).c_str(), Utf8(key).c_str(), Utf8(value).c_str());
            }
        }
    }
    return 0;
}

// Replaces resource TYPE/NAME (language 1033) of an image by the bytes of a file, as a build that
// carries other bytes would have it.
int Set(const wchar_t* image, const std::wstring& type, const std::wstring& name, const wchar_t* source) {
    std::FILE* input = _wfopen(source, L"rb");
    if (input == nullptr) {
        std::fprintf(stderr, "cannot read %s\n", Utf8(source).c_str());
        return 1;
    }
    std::vector<char> bytes;
    char buffer[65536];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, input)) > 0;) {
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    std::fclose(input);
    HANDLE update = BeginUpdateResourceW(image, FALSE);
    if (update == nullptr ||
        !UpdateResourceW(update, Id(type), Id(name), MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), bytes.data(),
                         static_cast<DWORD>(bytes.size())) ||
        !EndUpdateResourceW(update, FALSE)) {
        std::fprintf(stderr, "cannot update %s\n", Utf8(image).c_str());
        return 1;
    }
    return 0;
}

int Message(const wchar_t* file, const std::wstring& id, int count, wchar_t** texts) {
    const Module module(LoadLibraryExW(file, nullptr, LOAD_LIBRARY_AS_DATAFILE));
    if (!module) {
        std::fprintf(stderr, "cannot load %s\n", Utf8(file).c_str());
        return 1;
    }
    std::vector<DWORD_PTR> arguments;
    for (int i = 0; i < count; ++i) {
        arguments.push_back(reinterpret_cast<DWORD_PTR>(texts[i]));
    }
    wchar_t* formatted = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_ARGUMENT_ARRAY | FORMAT_MESSAGE_ALLOCATE_BUFFER,
                       module.get(), static_cast<DWORD>(std::stoul(id)), MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                       reinterpret_cast<wchar_t*>(&formatted), 0, reinterpret_cast<va_list*>(arguments.data()));
    if (length == 0) {
        std::fprintf(stderr, "no message %s: %lu\n", Utf8(id).c_str(), GetLastError());
        return 1;
    }
    const std::string text = Utf8(std::wstring(formatted, length));
    LocalFree(formatted);
    _setmode(_fileno(stdout), _O_BINARY);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}

// The width and height of ICON's colour bitmap, "WxH".
std::string IconSize(HICON icon) {
    ICONINFO info{};
    if (icon == nullptr || !GetIconInfo(icon, &info)) {
        return "none";
    }
    BITMAP bitmap{};
    const bool read = info.hbmColor != nullptr && GetObjectW(info.hbmColor, sizeof bitmap, &bitmap) != 0;
    for (HBITMAP owned : {info.hbmColor, info.hbmMask}) {
        if (owned != nullptr) {
            DeleteObject(owned);
        }
    }
    return read ? std::to_string(bitmap.bmWidth) + "x" + std::to_string(bitmap.bmHeight) : "none";
}

int Icon(const std::wstring& location) {
    std::wstring file = location;
    int index = 0;
    if (const size_t comma = location.rfind(L','); comma != std::wstring::npos) {
        file = location.substr(0, comma);
        index = std::stoi(location.substr(comma + 1));
    }
    const UINT count = ExtractIconExW(file.c_str(), -1, nullptr, nullptr, 0);
    HICON large = nullptr;
    HICON smallIcon = nullptr;
    ExtractIconExW(file.c_str(), index, &large, &smallIcon, 1);
    std::printf("icons %u\nlarge %s\nsmall %s\n", count, IconSize(large).c_str(), IconSize(smallIcon).c_str());
    for (HICON icon : {large, smallIcon}) {
        if (icon != nullptr) {
            DestroyIcon(icon);
        }
    }
    return count > 0 && large != nullptr ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring command = argc > 1 ? argv[1] : L"";
    if (command == L"raw" && argc == 5) return Raw(argv[2], argv[3], argv[4]);
    if (command == L"version" && argc == 3) return Version(argv[2]);
    if (command == L"set" && argc == 6) return Set(argv[2], argv[3], argv[4], argv[5]);
    if (command == L"message" && argc >= 4) return Message(argv[2], argv[3], argc - 4, argv + 4);
    if (command == L"icon" && argc == 3) return Icon(argv[2]);
    std::fprintf(stderr,
                 "usage: resource_tool raw FILE TYPE NAME | version FILE | set FILE TYPE NAME SOURCE | "
                 "message FILE ID TEXT... | icon LOCATION\n");
    return 2;
}
