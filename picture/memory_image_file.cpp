/*
 * Turns a memory image into bytes and back, both directions sharing one layout: a marker byte,
 * three 16-bit fields with the low byte first, then the data. The fields are split and joined by
 * shifts, so the result does not depend on the machine's byte order. Reading reports failure
 * through its result and the error text, and may already have changed the image by then.
 */
#include "picture/memory_image_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>

namespace picture {

std::vector<std::uint8_t> encodeMemoryImage(const MemoryImage& image) {
    // The cast keeps the low 16 bits, and this one value sizes the buffer, the header field and
    // the copy, so the three agree: 16,384 bytes of data (0x4000) give length bytes 0x00, 0x40 and
    // a file of 16,391 bytes.
    const auto length = std::uint16_t(image.data.size());
    std::vector<std::uint8_t> bytes(7 + std::size_t(length));
    bytes[0] = 0xFD;
    bytes[1] = std::uint8_t(image.segment & 0xFF);
    bytes[2] = std::uint8_t(image.segment >> 8);
    bytes[3] = std::uint8_t(image.offset & 0xFF);
    bytes[4] = std::uint8_t(image.offset >> 8);
    bytes[5] = std::uint8_t(length & 0xFF);
    bytes[6] = std::uint8_t(length >> 8);
    std::copy(image.data.begin(), image.data.begin() + length, bytes.begin() + 7);
    return bytes;
}

bool readMemoryImage(const std::filesystem::path& path, MemoryImage& image, std::string& error) {
    const bool standardInput = path == "-";
    std::ifstream opened;
    if (!standardInput) {
        opened.open(path, std::ios::binary);
        if (!opened) {
            error = "cannot read " + path.string() + ": " + std::strerror(errno);
            return false;
        }
    }
    std::istream& file = standardInput ? std::cin : opened;
    const std::string name = standardInput ? "standard input" : path.string();
    std::uint8_t header[7] = {};
    file.read(reinterpret_cast<char*>(header), sizeof header);
    if (file.gcount() != std::streamsize(sizeof header)) {
        error = name + " is not a memory-image file: shorter than its 7-byte header";
        return false;
    }
    image.segment = std::uint16_t(header[1] | header[2] << 8);
    image.offset = std::uint16_t(header[3] | header[4] << 8);
    const std::size_t length = std::size_t(header[5] | header[6] << 8);
    image.data.assign(length, 0);
    file.read(reinterpret_cast<char*>(image.data.data()), std::streamsize(length));
    // A short read raises no exception here, so the count tells. A length of 0 passes, with empty
    // data.
    if (std::size_t(file.gcount()) != length) {
        error = name + " is shorter than its header says (" + std::to_string(length) +
                " bytes of data, " + std::to_string(file.gcount()) + " found)";
        return false;
    }
    return true;
}

} // namespace picture
