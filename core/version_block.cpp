#include "core/version_block.h"

#include <algorithm>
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

// One block of the tree: its key, where its value lies, and where its children begin and end.
struct Block {
    std::wstring key;
    std::size_t value = 0;
    std::size_t valueBytes = 0;
    std::size_t children = 0;
    std::size_t end = 0;
};

// The block at OFFSET, which must lie within LIMIT; a text value's length counts characters.
std::optional<Block> ReadBlock(const unsigned char* bytes, std::size_t offset, std::size_t limit) {
    if (offset + kHeaderSize > limit) {
        return std::nullopt;
    }
    const std::size_t length = ReadWord(bytes, offset);
    const std::size_t valueLength = ReadWord(bytes, offset + sizeof(std::uint16_t));
    const bool text = ReadWord(bytes, offset + 2 * sizeof(std::uint16_t)) == 1;
    if (length < kHeaderSize || offset + length > limit) {
        return std::nullopt;
    }
    Block block;
    block.end = offset + length;
    std::size_t at = offset + kHeaderSize;
    for (; at + sizeof(wchar_t) <= block.end; at += sizeof(wchar_t)) {
        const wchar_t character = static_cast<wchar_t>(ReadWord(bytes, at));
        if (character == L'\0') {
            break;
        }
        block.key += character;
    }
    if (at + sizeof(wchar_t) > block.end) {
        return std::nullopt;  // the key has no end within the block
    }
    block.value = std::min(AlignTo32Bits(at + sizeof(wchar_t)), block.end);
    block.valueBytes = std::min(text ? valueLength * sizeof(wchar_t) : valueLength, block.end - block.value);
    block.children = std::min(AlignTo32Bits(block.value + block.valueBytes), block.end);
    return block;
}

// The child of PARENT under KEY (the first one when KEY is null).
std::optional<Block> FindChild(const unsigned char* bytes, const Block& parent, const wchar_t* key) {
    for (std::size_t at = parent.children; at < parent.end;) {
        const std::optional<Block> child = ReadBlock(bytes, at, parent.end);
        if (!child) {
            return std::nullopt;
        }
        if (key == nullptr || child->key == key) {
            return child;
        }
        at = AlignTo32Bits(child->end);
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::wstring> VersionString(const void* block, std::size_t size, const wchar_t* name) {
    const auto* bytes = static_cast<const unsigned char*>(block);
    if (bytes == nullptr) {
        return std::nullopt;
    }
    const std::optional<Block> root = ReadBlock(bytes, 0, size);
    if (!root || root->key != kRootKey) {
        return std::nullopt;
    }
    const std::optional<Block> strings = FindChild(bytes, *root, L"StringFileInfo");
    const std::optional<Block> table = strings ? FindChild(bytes, *strings, nullptr) : std::nullopt;
    const std::optional<Block> entry = table ? FindChild(bytes, *table, name) : std::nullopt;
    if (!entry) {
        return std::nullopt;
    }
    std::wstring text;
    for (std::size_t at = entry->value; at + sizeof(wchar_t) <= entry->value + entry->valueBytes;
         at += sizeof(wchar_t)) {
        const wchar_t character = static_cast<wchar_t>(ReadWord(bytes, at));
        if (character == L'\0') {
            break;
        }
        text += character;
    }
    return text;
}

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
