#include "install/file_writer.h"

#include <windows.h>

#include <algorithm>

#include "core/held_file.h"
#include "core/security_descriptor.h"
#include "core/test_seam.h"
#include "gate/folder_security.h"

namespace Vexa::Zephronix {

namespace {

// Written fresh: a file that somebody else made at the target would keep its owner and
// permissions if it were overwritten, so it goes first, but only while nobody has it open. A
// plain delete would leave a file that another program holds pending deletion: neither usable
// nor replaceable until that program lets go.
Expected<void> DeleteUnused(const std::filesystem::path& target) {
    UniqueHandle existing(CreateFileW(target.c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!existing.Valid()) {
        if (GetLastError() == ERROR_FILE_NOT_FOUND) {
            return {};
        }
        return LastError().With("CreateFileW", target);
    }
    if (!existing.Close()) {
        return LastError().With("CloseHandle", target);
    }
    return {};
}

}  // namespace

Expected<UniqueHandle> CreateNewFile(const std::filesystem::path& target) {
    const Expected<void> deleted = DeleteUnused(target);
    if (auto failed = PassOn(deleted)) return *failed;
    // CREATE_NEW: whatever appeared in the meantime is not taken over. The file gets its own
    // protected DACL in the same call, so that whatever the folder hands down to new files
    // (a reused or fallback folder may hand down anything) plays no part.
    const SecurityDescriptor descriptor(kAdminOnlyFileSddl);
    if (!descriptor.Valid()) {
        return LastError().With("ConvertStringSecurityDescriptorToSecurityDescriptorW", target);
    }
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, descriptor.Get(), FALSE};
    UniqueHandle file(CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &attributes, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) {
        return LastError().With("CreateFileW", target);
    }
    return file;
}

Expected<void> WriteAndClose(UniqueHandle file, const std::vector<std::uint8_t>& bytes,
                             const std::filesystem::path& target) {
    size_t done = 0;
    // In two halves at least, so that a test build can stop a run with the file half-written.
    const size_t largest = std::max<size_t>(std::min<size_t>((bytes.size() + 1) / 2, 1u << 20), 1);
    while (done < bytes.size()) {
        if (done > 0) {
            ZM_STEP("writing");
        }
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, largest));
        DWORD written = 0;
        if (!WriteFile(file.Get(), bytes.data() + done, chunk, &written, nullptr)) {
            return LastError().With("WriteFile", target);
        }
        if (written == 0) {
            return Error("WriteFile", ERROR_DISK_FULL, target);  // nothing taken, nothing said
        }
        done += written;
    }
    if (!FlushFileBuffers(file.Get())) {
        return LastError().With("FlushFileBuffers", target);
    }
    if (!file.Close()) {
        return LastError().With("CloseHandle", target);
    }
    return {};
}

bool CanStayAsItIs(const std::filesystem::path& target, const std::vector<std::uint8_t>& bytes) {
    const HeldFile held = HoldAndCompare(target.wstring(), bytes);
    return held.match == FileMatch::Equal && JudgeFileSecurity(held.handle.Get()) == FileSecurity::Safe;
}

}  // namespace Vexa::Zephronix
