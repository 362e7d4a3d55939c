#pragma once
// The cell fonts the display draws its text with, from the built-in glyph ROM.

#include <array>
#include <cstdint>
#include <vector>

namespace platform {

// One text cell's glyph for every code page 437 byte: row y of byte c is rows[c][y], pixel x
// set when bit (width - 1 - x) is.
struct CellFont {
    int width = 8;
    int height = 16;
    std::array<std::vector<std::uint16_t>, 256> rows;
};

// The cell font with the given glyph height (8, 14 or 16), width 8 or 9 (9 repeats the eighth
// column for the line-drawing bytes 0xC0-0xDF). A glyph the ROM lacks (and every glyph of a
// height it does not have) draws as a box, except the block elements and shades (0xB0-0xB2,
// 0xDB-0xDF), drawn from their definition; bytes 0x00 and 0x20 are blank. Made once per size.
const CellFont& cellFont(int width, int height);

} // namespace platform
