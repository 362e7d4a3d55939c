/*
 * Converts between a block's header bytes and its geometry, and reads or writes single pixels in
 * its data. A ScreenBlock holds only the geometry; the caller owns the bytes and passes them to
 * each call. forRectangle or fromHeader sets the geometry first, because pixel and setPixel
 * compute their offsets from it.
 */
#include "platform/display/screen_block.h"

namespace platform {

ScreenBlock ScreenBlock::forRectangle(const ModeInfo& info, int width, int rowCount) {
    ScreenBlock block;
    block.bitsPerPixel = info.bitsPerPixel;
    block.planeCount = info.planeCount;
    block.widthBits = std::uint16_t(width * info.bitsPerPixel);
    block.rowCount = std::uint16_t(rowCount);
    return block;
}

bool ScreenBlock::fromHeader(std::span<const std::uint8_t> bytes, const ModeInfo& info,
                             ScreenBlock& block) {
    if (bytes.size() < headerBytes)
        return false;
    // The header stores neither value, so a block must be read in a mode with the same pixel
    // format it was written in.
    block.bitsPerPixel = info.bitsPerPixel;
    block.planeCount = info.planeCount;
    block.widthBits = std::uint16_t(bytes[0] | bytes[1] << 8);
    block.rowCount = std::uint16_t(bytes[2] | bytes[3] << 8);
    return true;
}

void ScreenBlock::writeHeader(std::span<std::uint8_t> bytes) const {
    bytes[0] = std::uint8_t(widthBits);
    bytes[1] = std::uint8_t(widthBits >> 8);
    bytes[2] = std::uint8_t(rowCount);
    bytes[3] = std::uint8_t(rowCount >> 8);
}

int ScreenBlock::pixel(std::span<const std::uint8_t> bytes, int x, int row) const {
    const std::size_t bit = std::size_t(x) * std::size_t(bitsPerPixel);
    // At 2 bits per pixel, x = 5 starts at bit 10, which is in byte 1 with a shift of 8 - 2 - 2 =
    // 4.
    const int shift = 8 - bitsPerPixel - int(bit % 8);
    const unsigned mask = (1u << bitsPerPixel) - 1;
    int colour = 0;
    for (int plane = 0; plane < planeCount; ++plane) {
        const unsigned byte = bytes[planeRowOffset(row, plane) + bit / 8];
        // With four 1-bit planes, bits set in planes 0 and 2 give colour 1 + 4 = 5.
        colour |= int((byte >> shift) & mask) << (plane * bitsPerPixel);
    }
    return colour;
}

void ScreenBlock::setPixel(std::span<std::uint8_t> bytes, int x, int row, int colour) const {
    const std::size_t bit = std::size_t(x) * std::size_t(bitsPerPixel);
    const int shift = 8 - bitsPerPixel - int(bit % 8);
    const unsigned mask = (1u << bitsPerPixel) - 1;
    for (int plane = 0; plane < planeCount; ++plane) {
        std::uint8_t& byte = bytes[planeRowOffset(row, plane) + bit / 8];
        // Colour bits beyond the last plane are dropped: with four 1-bit planes, 17 is stored as
        // 1.
        const unsigned value = (unsigned(colour) >> (plane * bitsPerPixel)) & mask;
        byte = std::uint8_t((byte & ~(mask << shift)) | value << shift);
    }
}

} // namespace platform
