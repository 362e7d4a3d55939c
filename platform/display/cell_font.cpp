/*
 * Builds a table of 256 glyph bitmaps for a cell size and keeps it for later calls. A request
 * looks up the size under a lock and, the first time, fills the table byte by byte: blank for 0x00
 * and 0x20, then the ROM's rows, then a computed block element, and last a hollow box. Rows are
 * right-aligned in 16 bits, so the leftmost pixel is bit width - 1 at either width.
 */
#include "platform/display/cell_font.h"

#include "platform/display/glyph_rom.h"

#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace platform {

namespace {

// A box filling the cell less a one-pixel margin at the right and the bottom.
std::vector<std::uint16_t> boxGlyph(int width, int height) {
    std::vector<std::uint16_t> rows(std::size_t(height), 0);
    const int right = width - 2;
    const int bottom = height - 2;
    for (int y = 1; y <= bottom; ++y) {
        for (int x = 1; x <= right; ++x) {
            const bool edge = y == 1 || y == bottom || x == 1 || x == right;
            if (edge)
                rows[std::size_t(y)] |= std::uint16_t(1u << (width - 1 - x));
        }
    }
    return rows;
}

// The block elements and shades, drawn from their definition when a font lacks them.
bool blockElement(std::uint8_t byte, int width, int height, std::vector<std::uint16_t>& rows) {
    const std::uint16_t full = std::uint16_t((1u << width) - 1);
    // The left half takes width / 2 pixels and the right half the rest: 0xF0 and 0x0F at width 8,
    // 0x1E0 and 0x01F at width 9.
    const std::uint16_t left = std::uint16_t(full & ~((1u << (width - width / 2)) - 1));
    const std::uint16_t right = std::uint16_t(full & ~left);
    rows.assign(std::size_t(height), 0);
    for (int y = 0; y < height; ++y) {
        std::uint16_t& row = rows[std::size_t(y)];
        // Alternating dot patterns: a quarter, a half and three quarters of the cell set.
        const std::uint16_t even = std::uint16_t(0x5555 & full);
        const std::uint16_t odd = std::uint16_t(0xAAAA & full);
        switch (byte) {
        case 0xB0:
            row = y % 2 ? std::uint16_t(0x1111 & full) : std::uint16_t(0x4444 & full);
            break;
        case 0xB1:
            row = y % 2 ? odd : even;
            break;
        case 0xB2:
            row = std::uint16_t(full & ~(y % 2 ? 0x1111 : 0x4444));
            break;
        case 0xDB:
            row = full;
            break;
        case 0xDC:
            row = y >= height / 2 ? full : 0;
            break;
        case 0xDD:
            row = left;
            break;
        case 0xDE:
            row = right;
            break;
        case 0xDF:
            row = y < height / 2 ? full : 0;
            break;
        default:
            // The rows are still all zero here; the caller replaces them with the box.
            return false;
        }
    }
    return true;
}

std::unique_ptr<CellFont> makeCellFont(int width, int height) {
    auto cell = std::make_unique<CellFont>();
    cell->width = width;
    cell->height = height;
    const GlyphRom* rom = glyphRom(height);
    const std::vector<std::uint16_t> box = boxGlyph(width, height);
    for (int byte = 0; byte < 256; ++byte) {
        std::vector<std::uint16_t>& rows = cell->rows[std::size_t(byte)];
        if (byte == 0x00 || byte == 0x20) {
            rows.assign(std::size_t(height), 0);
            continue;
        }
        // A null ROM means the whole height is unavailable, so it is tested before the per-glyph
        // flag.
        if (!rom || !rom->found[std::size_t(byte)]) {
            if (!blockElement(std::uint8_t(byte), width, height, rows))
                rows = box;
            continue;
        }
        const bool extendLine = width == 9 && byte >= 0xC0 && byte <= 0xDF;
        rows.assign(std::size_t(height), 0);
        for (int y = 0; y < height; ++y) {
            const std::uint8_t romRow = rom->rows[std::size_t(byte * height + y)];
            // At width 9 the eight ROM pixels move up one bit, leaving bit 0 as a blank ninth
            // column; a line-drawing row 0xFF becomes 0x1FE and then 0x1FF.
            std::uint16_t bits = std::uint16_t(romRow << (width - 8));
            if (extendLine && (romRow & 1))
                bits |= 1;
            rows[std::size_t(y)] = bits;
        }
    }
    return cell;
}

} // namespace

const CellFont& cellFont(int width, int height) {
    static std::mutex guard;
    // Entries are never erased and each font has its own allocation, so a returned reference stays
    // valid after the lock is released and other sizes are added.
    static std::map<std::pair<int, int>, std::unique_ptr<CellFont>> fonts;
    std::lock_guard lock(guard);
    auto& slot = fonts[{width, height}];
    if (!slot)
        slot = makeCellFont(width, height);
    return *slot;
}

} // namespace platform
