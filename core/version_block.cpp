#include "core/version_block.h"

#include <cstdint>
#include <cstring>

namespace Vexa::Zephronix {

namespace {

constexpr wchar_t kRootKey[] = L"VS_VERSION_INFO";
constexpr DWORD kFixedFileInfoSignature = 0xFEEF04BD;

// The header of every block: its whole length, its value's length and its type, then its key.
constexpr std::size_t kHeaderSize = 3 * sizeof(std::uint16_t);

constexpr std::size_t AlignTo32Bits(std::size_t offset) { return (offset + 3) & ~std::size_t{3}; }

std::uint16_t ReadWord(const unsigned char* bytes, std::size_t offset) {
    std::uint16_t word = 0;
    std::memcpy(&word, bytes + offset, sizeof word);
    return word;
}

}  // namespace

std::optional<VS_FIXEDFILEINFO> FixedFileInfo(const void* block, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(block);
    if (bytes == nullptr || size < kHeaderSize) {
        return std::nullopt;
    }
    const std::size_t length = ReadWord(bytes, 0);
    const std::size_t valueLength = ReadWord(bytes, sizeof(std::uint16_t));
    // The block's own length bounds everything in it; it must lie within the resource.
    if (length > size) {
        return std::nullopt;
    }
    const std::size_t keyEnd = kHeaderSize + sizeof kRootKey;  // the key with its null
    if (keyEnd > length || std::memcmp(bytes + kHeaderSize, kRootKey, sizeof kRootKey) != 0) {
        return std::nullopt;
    }
    const std::size_t valueStart = AlignTo32Bits(keyEnd);
    if (valueLength < sizeof(VS_FIXEDFILEINFO) || valueStart + sizeof(VS_FIXEDFILEINFO) > length) {
        return std::nullopt;
    }
    VS_FIXEDFILEINFO info{};
    std::memcpy(&info, bytes + valueStart, sizeof info);
    if (info.dwSignature != kFixedFileInfoSignature) {
        return std::nullopt;
    }
    return info;
}

}  // namespace Vexa::Zephronix
