#pragma once
// The display's character generator: the glyphs of code page 437 for cells of 8, 14 and 16
// lines, built into the binary from the console fonts when it is built.

#include <cstdint>
#include <span>

namespace platform {

struct GlyphRom {
    int height = 0;
    // 256 glyphs of `height` rows each, one byte per row, bit 7 the leftmost pixel.
    std::span<const std::uint8_t> rows;
    // 1 where the font had a glyph for the byte, 0 where it had none.
    std::span<const std::uint8_t> found;
};

// Defined in the generated glyph_rom_data.cpp.
extern const GlyphRom glyphRom8;
extern const GlyphRom glyphRom14;
extern const GlyphRom glyphRom16;

// The ROM for a cell height; nullptr for a height it does not have.
inline const GlyphRom* glyphRom(int height) {
    switch (height) {
    case 8:
        return &glyphRom8;
    case 14:
        return &glyphRom14;
    case 16:
        return &glyphRom16;
    default:
        return nullptr;
    }
}

} // namespace platform
