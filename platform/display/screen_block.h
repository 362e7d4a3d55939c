#pragma once
// The layout of a screen block, a rectangle of the screen held in memory: a 4-byte header
// (widthBits, rowCount, little-endian) and then, for each pixel row from the top, planeCount
// plane rows of planeRowBytes bytes, plane 0 first. In a plane row the pixels are packed from
// the most significant bit of the first byte, bitsPerPixel bits each; the unused low bits of
// its last byte are 0. Plane row p holds bit group p of each colour number.

#include "platform/display/display_modes.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace platform {

struct ScreenBlock {
    static constexpr std::size_t headerBytes = 4;

    std::uint16_t widthBits = 0; // width in pixels x bitsPerPixel
    std::uint16_t rowCount = 0;  // height in pixel rows
    int bitsPerPixel = 1;        // of the mode the block is read in
    int planeCount = 1;

    // The block of a width x rowCount rectangle in the mode. The width must keep widthBits
    // within 16 bits (every screen does).
    static ScreenBlock forRectangle(const ModeInfo& info, int width, int rowCount);

    // The block whose header starts bytes, read in the mode; false when fewer than 4 bytes.
    static bool fromHeader(std::span<const std::uint8_t> bytes, const ModeInfo& info,
                           ScreenBlock& block);

    // Pixels per row: widthBits div bitsPerPixel.
    int width() const { return widthBits / bitsPerPixel; }
    std::size_t planeRowBytes() const { return (std::size_t(widthBits) + 7) / 8; }
    std::size_t size() const {
        return headerBytes + std::size_t(rowCount) * std::size_t(planeCount) * planeRowBytes();
    }

    // Writes widthBits and rowCount into the first 4 bytes.
    void writeHeader(std::span<std::uint8_t> bytes) const;

    // The colour number of pixel x of pixel row `row`, gathered from every plane row. bytes is
    // the whole block, header included, at least size() long.
    int pixel(std::span<const std::uint8_t> bytes, int x, int row) const;

    // Sets pixel x of row `row` to colour in every plane row; only that pixel's bits change.
    void setPixel(std::span<std::uint8_t> bytes, int x, int row, int colour) const;

  private:
    std::size_t planeRowOffset(int row, int plane) const {
        return headerBytes +
               (std::size_t(row) * std::size_t(planeCount) + std::size_t(plane)) * planeRowBytes();
    }
};

} // namespace platform
