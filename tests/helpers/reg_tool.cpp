// reg_tool.exe: reads and writes the default value of a key under HKEY_LOCAL_MACHINE in the
// 64-bit view, with UTF-8 on standard output, for the end-to-end tests.
//   reg_tool get KEY            prints the REG_SZ default value; exit 1 when there is none
//   reg_tool set KEY VALUE      writes VALUE as the REG_SZ default value
//   reg_tool set-expand KEY VALUE   the same as REG_EXPAND_SZ
//   reg_tool delete KEY         removes KEY with everything below it (missing is fine); a link KEY
//                               is removed as a link, what it names stays
//   reg_tool exists KEY         exit 0 when KEY exists, 1 otherwise
//   reg_tool link KEY TARGET    makes KEY a registry link to TARGET (a key under HKLM)
//   reg_tool short-name PATH    prints the 8.3 short form of an existing PATH
//   reg_tool unlink KEY         removes the link KEY itself, not what it names (missing is fine)
//   reg_tool is-link KEY        exit 0 when KEY itself is a registry link, 1 otherwise
//   reg_tool sddl KEY           prints the owner and DACL of KEY itself (a link too) as SDDL
//   reg_tool set-list KEY NAME [ENTRY...]   writes the REG_MULTI_SZ value NAME (the key is made)
//   reg_tool set-named KEY NAME VALUE       writes the REG_SZ value NAME (the key is made)
//   reg_tool set-sddl KEY SDDL  gives KEY the owner and DACL of the SDDL text
//   reg_tool values KEY         prints each value as "NAME=TYPE:DATA" on a line of its own (TYPE sz,
//                               expand_sz, multi_sz or dword; DATA the text as stored, the texts of
//                               a multi_sz each ended by a tab, a DWORD in decimal);
//                               exit 1 when KEY is missing
//   reg_tool subkeys KEY        prints the name of each subkey on a line of its own
//   reg_tool serve              answers commands read from standard input, one a line, the words
//                               of each separated by tabs (UTF-8), until its input ends; each answer
//                               is a line "CODE OUT ERR" (the exit code, and the lengths of what the
//                               command printed on standard output and on standard error) and those
//                               bytes. The tests keep one running instead of starting a Wine program
//                               for each question.
#include <windows.h>

#include <sddl.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

namespace {

std::string ToUtf8(const std::wstring& text) {
    if (text.empty()) {
        return {};
    }
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size, nullptr, nullptr);
    return result;
}

std::wstring ToWide(const std::string& text) {
    if (text.empty()) {
        return {};
    }
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring result(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size);
    return result;
}

// What one command prints: the bytes for standard output and for standard error.
struct Reply {
    std::string out;
    std::string err;
};

class Key {
public:
    ~Key() {
        if (key_ != nullptr) {
            RegCloseKey(key_);
        }
    }
    HKEY* Out() { return &key_; }
    HKEY Get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

// Says on standard error which call failed with which status, so that a test that fails in its
// set-up tells a registry race (another process creating or deleting below the key) from a
// program that Wine ended before it ran.
int Failed(Reply& reply, const char* call, LSTATUS status) {
    reply.err += std::string("reg_tool: ") + call + " failed with " + std::to_string(status) + "\n";
    return 1;
}

int Get(Reply& reply, const wchar_t* subKey) {
    Key key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, subKey, 0, KEY_READ | KEY_WOW64_64KEY, key.Out()) != ERROR_SUCCESS) {
        return 1;
    }
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(key.Get(), nullptr, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ) {
        return 1;
    }
    std::wstring value(size / sizeof(wchar_t), L'\0');
    if (RegQueryValueExW(key.Get(), nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(value.data()), &size) !=
        ERROR_SUCCESS) {
        return 1;
    }
    value.resize(value.find(L'\0') == std::wstring::npos ? value.size() : value.find(L'\0'));
    reply.out += ToUtf8(value);
    return 0;
}

int Set(Reply& reply, const wchar_t* subKey, const wchar_t* value, DWORD type = REG_SZ) {
    Key key;
    LSTATUS status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, subKey, 0, nullptr, 0, KEY_WRITE | KEY_WOW64_64KEY, nullptr,
                                     key.Out(), nullptr);
    if (status != ERROR_SUCCESS) {
        return Failed(reply, "RegCreateKeyExW", status);
    }
    const DWORD size = static_cast<DWORD>((wcslen(value) + 1) * sizeof(wchar_t));
    status = RegSetValueExW(key.Get(), nullptr, 0, type, reinterpret_cast<const BYTE*>(value), size);
    return status == ERROR_SUCCESS ? 0 : Failed(reply, "RegSetValueExW", status);
}

int Unlink(const wchar_t* subKey);
bool IsLink(const wchar_t* subKey);

int Delete(Reply& reply, const wchar_t* subKey) {
    if (IsLink(subKey)) {
        return Unlink(subKey);  // RegDeleteTreeW would delete what it names
    }
    // Given a sub-key, RegDeleteTreeW removes that key itself too, not only what is below it.
    const LSTATUS status = RegDeleteTreeW(HKEY_LOCAL_MACHINE, subKey);
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND ? 0 : Failed(reply, "RegDeleteTreeW", status);
}

int Exists(const wchar_t* subKey) {
    Key key;
    return RegOpenKeyExW(HKEY_LOCAL_MACHINE, subKey, 0, KEY_READ | KEY_WOW64_64KEY, key.Out()) == ERROR_SUCCESS ? 0 : 1;
}

// Makes KEY a volatile registry link to HKLM\TARGET, as only an administrator can.
int Link(const wchar_t* subKey, const wchar_t* target) {
    Key key;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, subKey, 0, nullptr, REG_OPTION_VOLATILE | REG_OPTION_CREATE_LINK,
                        KEY_WRITE | KEY_WOW64_64KEY, nullptr, key.Out(), nullptr) != ERROR_SUCCESS) {
        return 1;
    }
    const std::wstring name = std::wstring(L"\\Registry\\Machine\\") + target;
    return RegSetValueExW(key.Get(), L"SymbolicLinkValue", 0, REG_LINK, reinterpret_cast<const BYTE*>(name.data()),
                          static_cast<DWORD>(name.size() * sizeof(wchar_t))) == ERROR_SUCCESS
               ? 0
               : 1;
}

int Unlink(const wchar_t* subKey) {
    using DeleteKey = LONG(NTAPI*)(HANDLE);
    const auto deleteKey = reinterpret_cast<DeleteKey>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtDeleteKey")));
    Key key;
    const LSTATUS opened =
        RegOpenKeyExW(HKEY_LOCAL_MACHINE, subKey, REG_OPTION_OPEN_LINK, DELETE | KEY_WOW64_64KEY, key.Out());
    if (opened == ERROR_FILE_NOT_FOUND) {
        return 0;
    }
    return opened == ERROR_SUCCESS && deleteKey != nullptr && deleteKey(key.Get()) == 0 ? 0 : 1;
}

bool IsLink(const wchar_t* subKey) {
    Key key;
    DWORD type = REG_NONE;
    return RegOpenKeyExW(HKEY_LOCAL_MACHINE, subKey, REG_OPTION_OPEN_LINK, KEY_QUERY_VALUE | KEY_WOW64_64KEY,
                         key.Out()) == ERROR_SUCCESS &&
           RegQueryValueExW(key.Get(), L"SymbolicLinkValue", nullptr, &type, nullptr, nullptr) == ERROR_SUCCESS &&
           type == REG_LINK;
}

int Sddl(Reply& reply, const wchar_t* subKey) {
    Key key;
    LSTATUS status =
        RegOpenKeyExW(HKEY_LOCAL_MACHINE, subKey, REG_OPTION_OPEN_LINK, READ_CONTROL | KEY_WOW64_64KEY, key.Out());
    if (status != ERROR_SUCCESS) {
        return Failed(reply, "RegOpenKeyExW", status);
    }
    constexpr SECURITY_INFORMATION kWanted = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    std::vector<BYTE> descriptor(4096);
    DWORD size = static_cast<DWORD>(descriptor.size());
    wchar_t* text = nullptr;
    status = RegGetKeySecurity(key.Get(), kWanted, descriptor.data(), &size);
    if (status != ERROR_SUCCESS) {
        return Failed(reply, "RegGetKeySecurity", status);
    }
    if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor.data(), SDDL_REVISION_1, kWanted, &text,
                                                              nullptr)) {
        return Failed(reply, "ConvertSecurityDescriptorToStringSecurityDescriptorW",
                      static_cast<LSTATUS>(GetLastError()));
    }
    reply.out += ToUtf8(text);
    LocalFree(text);
    return 0;
}

int ShortName(Reply& reply, const wchar_t* path) {
    wchar_t shortPath[MAX_PATH] = {};
    const DWORD length = GetShortPathNameW(path, shortPath, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return 1;
    }
    reply.out += ToUtf8(shortPath);
    return 0;
}

// Schedules PATH for deletion at the next restart, as an uninstall does for a DLL in use.
int ScheduleDelete(const wchar_t* path) { return MoveFileExW(path, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) ? 0 : 1; }

// The key KEY, made when it is missing, for writing values.
LSTATUS Created(const wchar_t* subKey, Key& key) {
    return RegCreateKeyExW(HKEY_LOCAL_MACHINE, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                           KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, key.Out(), nullptr);
}

int SetList(Reply& reply, const wchar_t* subKey, const wchar_t* name, const std::vector<std::wstring>& entries) {
    Key key;
    if (const LSTATUS status = Created(subKey, key); status != ERROR_SUCCESS) {
        return Failed(reply, "RegCreateKeyExW", status);
    }
    std::wstring data;
    for (const std::wstring& entry : entries) {
        data += entry;
        data += L'\0';
    }
    data += L'\0';
    const LSTATUS status = RegSetValueExW(key.Get(), name, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(data.data()),
                                          static_cast<DWORD>(data.size() * sizeof(wchar_t)));
    return status == ERROR_SUCCESS ? 0 : Failed(reply, "RegSetValueExW", status);
}

int SetNamed(Reply& reply, const wchar_t* subKey, const wchar_t* name, const wchar_t* value) {
    Key key;
    if (const LSTATUS status = Created(subKey, key); status != ERROR_SUCCESS) {
        return Failed(reply, "RegCreateKeyExW", status);
    }
    const LSTATUS status = RegSetValueExW(key.Get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                                          static_cast<DWORD>((std::wcslen(value) + 1) * sizeof(wchar_t)));
    return status == ERROR_SUCCESS ? 0 : Failed(reply, "RegSetValueExW", status);
}

int SetSddl(Reply& reply, const wchar_t* subKey, const wchar_t* sddl) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr)) {
        return Failed(reply, "ConvertStringSecurityDescriptorToSecurityDescriptorW",
                      static_cast<LSTATUS>(GetLastError()));
    }
    Key key;
    LSTATUS status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, subKey, 0, WRITE_DAC | WRITE_OWNER | KEY_WOW64_64KEY, key.Out());
    if (status == ERROR_SUCCESS) {
        status = RegSetKeySecurity(key.Get(), OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, descriptor);
    }
    LocalFree(descriptor);
    return status == ERROR_SUCCESS ? 0 : Failed(reply, "RegSetKeySecurity", status);
}

// Each entry of KEY, one line each, as LINE makes it from the key and the entry's index; LINE
// gives ERROR_NO_MORE_ITEMS after the last one.
template <typename Line>
int ListEntries(Reply& reply, const wchar_t* subKey, const char* call, Line line) {
    Key key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, subKey, 0, KEY_READ | KEY_WOW64_64KEY, key.Out()) != ERROR_SUCCESS) {
        return 1;
    }
    std::wstring lines;
    for (DWORD index = 0;; ++index) {
        const LSTATUS status = line(key.Get(), index, lines);
        if (status == ERROR_NO_MORE_ITEMS) {
            reply.out += ToUtf8(lines);
            return 0;
        }
        if (status != ERROR_SUCCESS) {
            return Failed(reply, call, status);
        }
        lines += L"\n";
    }
}

int Values(Reply& reply, const wchar_t* subKey) {
    return ListEntries(reply, subKey, "RegEnumValueW", [](HKEY key, DWORD index, std::wstring& lines) {
        std::vector<wchar_t> name(16384);
        DWORD nameLength = static_cast<DWORD>(name.size());
        DWORD type = 0;
        std::vector<BYTE> data(65536);
        DWORD size = static_cast<DWORD>(data.size() - sizeof(wchar_t));
        const LSTATUS status = RegEnumValueW(key, index, name.data(), &nameLength, nullptr, &type, data.data(), &size);
        if (status != ERROR_SUCCESS) {
            return status;
        }
        lines += name.data();
        if (type == REG_DWORD && size == sizeof(DWORD)) {
            DWORD number = 0;
            std::memcpy(&number, data.data(), sizeof number);
            lines += L"=dword:" + std::to_wstring(number);
        } else if (type == REG_SZ || type == REG_EXPAND_SZ) {
            lines += type == REG_SZ ? L"=sz:" : L"=expand_sz:";
            lines += reinterpret_cast<const wchar_t*>(data.data());
        } else if (type == REG_MULTI_SZ) {
            lines += L"=multi_sz:";
            const auto* text = reinterpret_cast<const wchar_t*>(data.data());
            for (size_t at = 0; at < size / sizeof(wchar_t); ++at) {
                lines += text[at] == L'\0' ? L'\t' : text[at];
            }
        } else {
            lines += L"=other:" + std::to_wstring(type);
        }
        return status;
    });
}

int Subkeys(Reply& reply, const wchar_t* subKey) {
    return ListEntries(reply, subKey, "RegEnumKeyExW", [](HKEY key, DWORD index, std::wstring& lines) {
        wchar_t name[256] = {};
        DWORD nameLength = 256;
        const LSTATUS status = RegEnumKeyExW(key, index, name, &nameLength, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_SUCCESS) {
            lines += name;
        }
        return status;
    });
}

// Runs the command of ARGS (its name first), as the command line gives it; returns its exit code.
int Run(Reply& reply, const std::vector<std::wstring>& args) {
    const size_t count = args.size();
    const std::wstring command = count > 0 ? args[0] : L"";
    auto word = [&args](size_t index) { return args[index].c_str(); };
    if (command == L"get" && count == 2) return Get(reply, word(1));
    if (command == L"set" && count == 3) return Set(reply, word(1), word(2));
    if (command == L"set-expand" && count == 3) return Set(reply, word(1), word(2), REG_EXPAND_SZ);
    if (command == L"delete" && count == 2) return Delete(reply, word(1));
    if (command == L"exists" && count == 2) return Exists(word(1));
    if (command == L"schedule-delete" && count == 2) return ScheduleDelete(word(1));
    if (command == L"link" && count == 3) return Link(word(1), word(2));
    if (command == L"unlink" && count == 2) return Unlink(word(1));
    if (command == L"is-link" && count == 2) return IsLink(word(1)) ? 0 : 1;
    if (command == L"sddl" && count == 2) return Sddl(reply, word(1));
    if (command == L"short-name" && count == 2) return ShortName(reply, word(1));
    if (command == L"set-list" && count >= 3) {
        return SetList(reply, word(1), word(2), std::vector<std::wstring>(args.begin() + 3, args.end()));
    }
    if (command == L"set-named" && count == 4) return SetNamed(reply, word(1), word(2), word(3));
    if (command == L"set-sddl" && count == 3) return SetSddl(reply, word(1), word(2));
    if (command == L"values" && count == 2) return Values(reply, word(1));
    if (command == L"subkeys" && count == 2) return Subkeys(reply, word(1));
    reply.err +=
        "usage: reg_tool get|set|set-expand|delete|exists KEY [VALUE] | link KEY TARGET | unlink KEY | is-link KEY | "
        "sddl KEY | "
        "short-name PATH | schedule-delete PATH | set-list KEY NAME [ENTRY...] | set-named KEY NAME VALUE | "
        "set-sddl KEY SDDL | values KEY | subkeys KEY | serve\n";
    return 2;
}

void Write(FILE* stream, const std::string& bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), stream);
    std::fflush(stream);
}

// Answers the commands of standard input until it ends (see the top of this file).
int Serve() {
    std::string line;
    for (int c = std::getchar(); c != EOF; c = std::getchar()) {
        if (c != '\n') {
            line += static_cast<char>(c);
            continue;
        }
        std::vector<std::wstring> args;
        for (size_t start = 0;;) {
            const size_t tab = line.find('\t', start);
            args.push_back(ToWide(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start)));
            if (tab == std::string::npos) {
                break;
            }
            start = tab + 1;
        }
        line.clear();
        Reply reply;
        const int code = Run(reply, args);
        Write(stdout, std::to_string(code) + " " + std::to_string(reply.out.size()) + " " +
                          std::to_string(reply.err.size()) + "\n" + reply.out + reply.err);
    }
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    if (argc == 2 && std::wstring(argv[1]) == L"serve") {
        return Serve();
    }
    Reply reply;
    const int code = Run(reply, std::vector<std::wstring>(argv + 1, argv + argc));
    Write(stdout, reply.out);
    Write(stderr, reply.err);
    return code;
}
