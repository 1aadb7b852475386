#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace Vexa::Zephronix {

// The Win32 calls that fill a caller's buffer and say how big it must be when it is too small.
// Each helper asks with a buffer that fits most answers, then again with one of the size the call
// reported (at least twice the last one), for the answer may grow between two calls; an answer
// that is still growing after kGrowAttempts calls is a failure.
inline constexpr int kGrowAttempts = 16;

// Text from a call of GetFullPathNameW's shape: CALL(buffer, capacity) fills BUFFER, of CAPACITY
// characters with the terminating NUL, and returns the text's length without the NUL when it fits,
// the capacity it needs (NUL included) when it does not, 0 when it fails. A call that answers a
// short buffer with its capacity and a cut text (GetModuleFileNameW) gets a bigger buffer too.
// Nothing when the call failed, and for an empty text.
template <typename Call>
std::optional<std::wstring> GrowText(Call call) {
    std::wstring text(MAX_PATH + 1, L'\0');
    for (int attempt = 0; attempt < kGrowAttempts; ++attempt) {
        const DWORD capacity = static_cast<DWORD>(text.size());
        const DWORD length = call(text.data(), capacity);
        if (length == 0) {
            return std::nullopt;
        }
        if (length < capacity) {
            text.resize(length);
            return text;
        }
        text.assign(std::max<size_t>(length, size_t{capacity} * 2), L'\0');
    }
    return std::nullopt;
}

// Bytes from a call of RegQueryValueExW's shape: CALL(buffer, size) fills BUFFER, of SIZE bytes,
// sets SIZE to the bytes it wrote and returns ERROR_SUCCESS; when the buffer is too small it
// returns ERROR_MORE_DATA or ERROR_INSUFFICIENT_BUFFER with SIZE set to the bytes it needs. BYTES
// holds the answer, or nothing when the call failed; the status of the last call.
template <typename Call>
LSTATUS GrowBytes(std::vector<std::uint8_t>& bytes, Call call) {
    LSTATUS status = ERROR_MORE_DATA;
    try {
        bytes.assign(256, 0);
        for (int attempt = 0; attempt < kGrowAttempts; ++attempt) {
            DWORD size = static_cast<DWORD>(bytes.size());
            status = call(bytes.data(), size);
            if (status == ERROR_SUCCESS) {
                bytes.resize(size);
                return status;
            }
            if (status != ERROR_MORE_DATA && status != ERROR_INSUFFICIENT_BUFFER) {
                break;
            }
            bytes.assign(std::max<size_t>(size, bytes.size() * 2), 0);
        }
    } catch (const std::bad_alloc&) {
        status = ERROR_NOT_ENOUGH_MEMORY;
    }
    bytes.clear();
    return status;
}

}  // namespace Vexa::Zephronix
