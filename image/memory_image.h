#pragma once
// The memory-image file: a 7-byte header (0xFD, segment, offset, length; little-endian) and
// length bytes of data.

#include "image/snapshot_buffer.h"

#include <cstdint>
#include <string_view>

struct MemoryImageFile {
    static constexpr std::uint8_t signatureByte = 0xFD;
    static constexpr std::size_t headerBytes = 7;
    std::uint8_t signature = signatureByte;
    std::uint16_t segment = 0;
    std::uint16_t offset = 0;
    std::uint16_t length = 0;
};

// Reads the file and stores its data at the recorded segment:offset in display memory.
void loadMemoryImage(std::string_view name);
// Reads the file and stores its data into the buffer from its first byte.
void loadMemoryImage(std::string_view name, SnapshotBuffer& buffer);
// Writes the first count bytes of the buffer as a memory-image file; count is converted to the
// 16-bit length (Overflow before the file is touched when it does not fit).
void saveMemoryImage(std::string_view name, const SnapshotBuffer& buffer, float count);
