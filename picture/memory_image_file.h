#pragma once
// Memory-image files as the tools make and read them: a 7-byte header (0xFD, segment, offset,
// length; little-endian) followed by exactly length bytes.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace picture {

struct MemoryImage {
    std::uint16_t segment = 0;
    std::uint16_t offset = 0;
    std::vector<std::uint8_t> data; // at most 65,535 bytes
};

// The header and the data (which must be at most 65,535 bytes: the length is 16 bits).
std::vector<std::uint8_t> encodeMemoryImage(const MemoryImage& image);

// Reads the header and its length bytes (bytes behind them are ignored); false with a reason
// when the file cannot be read or is shorter than its header says. "-" is standard input.
bool readMemoryImage(const std::filesystem::path& path, MemoryImage& image, std::string& error);

} // namespace picture
