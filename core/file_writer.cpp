/*
 * Writes a byte buffer to a path in chunks, replacing whatever file is there (CREATE_ALWAYS), then
 * flushes and closes it, and turns any failed step into a WriteResult.
 */
#include "core/file_writer.h"

#include <windows.h>

#include <algorithm>

#include "core/unique_handle.h"

namespace Vexa::Zephronix {

WriteResult WriteWholeFile(const std::filesystem::path& target, const std::vector<std::uint8_t>& bytes) {
    UniqueHandle file(CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) {
        return WriteResult::NotOpened;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        // At most 1 MiB (1048576 bytes) goes into each call, so a 3 MiB buffer takes three
        // WriteFile calls.
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 20));
        DWORD written = 0;
        // A write of zero bytes counts as failure, or the loop would never end.
        if (!WriteFile(file.Get(), bytes.data() + done, chunk, &written, nullptr) || written == 0) {
            return WriteResult::Incomplete;
        }
        done += written;
    }
    if (!FlushFileBuffers(file.Get()) || !file.Close()) {
        return WriteResult::Incomplete;
    }
    return WriteResult::Written;
}

}  // namespace Vexa::Zephronix
