/*
 * Opens or creates a file by name relative to an open folder handle, through NtCreateFile with the
 * folder as the root of the name. Both ntdll functions are looked up once and kept in statics. The
 * name is checked first, then passed in a UNICODE_STRING that points into the caller's string. A
 * failing NTSTATUS becomes a Win32 code in the Error.
 */
#include "core/file_in_folder.h"

#include <winternl.h>

#include "core/system_function.h"

namespace Vexa::Zephronix {

Expected<UniqueHandle> OpenFileInFolder(HANDLE folder, const std::wstring& name, ACCESS_MASK access, DWORD make,
                                        PSECURITY_DESCRIPTOR descriptor) {
    static const auto create = SystemFunction<decltype(&NtCreateFile)>(L"ntdll.dll", "NtCreateFile");
    static const auto toError = SystemFunction<decltype(&RtlNtStatusToDosError)>(L"ntdll.dll", "RtlNtStatusToDosError");
    if (create == nullptr || toError == nullptr) {
        return Error("NtCreateFile", ERROR_PROC_NOT_FOUND);
    }
    // UNICODE_STRING counts bytes in a USHORT: 32767 characters make 65534 (0xFFFE) bytes and
    // pass, while 32768 make 65536 and are refused.
    if (name.empty() || name.find_first_of(L"\\/") != std::wstring::npos || name.size() * sizeof(wchar_t) > 0xFFFE) {
        return Error("Not a file name", ERROR_INVALID_NAME);
    }
    UNICODE_STRING objectName{};
    objectName.Buffer = const_cast<wchar_t*>(name.c_str());
    objectName.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    objectName.MaximumLength = objectName.Length;
    OBJECT_ATTRIBUTES attributes{};
    InitializeObjectAttributes(&attributes, &objectName, OBJ_CASE_INSENSITIVE, folder, descriptor);
    IO_STATUS_BLOCK status{};
    UniqueHandle file;
    // SYNCHRONIZE is added because FILE_SYNCHRONOUS_IO_NONALERT needs it, and any MAKE other than
    // CREATE_NEW opens an existing file.
    const NTSTATUS result =
        create(file.Receive(), access | SYNCHRONIZE, &attributes, &status, nullptr, FILE_ATTRIBUTE_NORMAL,
               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, make == CREATE_NEW ? FILE_CREATE : FILE_OPEN,
               FILE_NON_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_REPARSE_POINT, nullptr, 0);
    if (!NT_SUCCESS(result)) {
        file.Release();  // nothing was opened: the value is not a handle
        return Error("NtCreateFile", toError(result));
    }
    return file;
}

}  // namespace Vexa::Zephronix
