#pragma once
// PC Screen Font files (versions 1 and 2, optionally gzip-compressed) and the code page 437
// cell fonts the display draws its text with.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform {

class PsfFont {
  public:
    // Loads a font file; nullopt with a one-line reason when it cannot be read or parsed.
    static std::optional<PsfFont> load(const std::filesystem::path& path, std::string& error);
    // Parses the (already decompressed) bytes of a font file.
    static std::optional<PsfFont> parse(const std::vector<std::uint8_t>& bytes, std::string& error);

    int width() const { return width_; }
    int height() const { return height_; }
    int glyphCount() const { return glyphCount_; }

    // The glyph index the font's Unicode table gives a character; -1 when it has none. A font
    // without a table maps every index below glyphCount to itself.
    int glyphIndex(char32_t codePoint) const;

    // Whether pixel (x, y) of glyph `index` is set.
    bool pixelSet(int index, int x, int y) const;

  private:
    int width_ = 0;
    int height_ = 0;
    int glyphCount_ = 0;
    std::size_t bytesPerGlyph_ = 0;
    std::vector<std::uint8_t> glyphs_;
    std::unordered_map<char32_t, int> unicodeTable_;
    bool hasUnicodeTable_ = false;
};

// One text cell's glyph for every code page 437 byte: row y of byte c is rows[c][y], pixel x
// set when bit (width - 1 - x) is.
struct CellFont {
    int width = 8;
    int height = 16;
    std::array<std::vector<std::uint16_t>, 256> rows;
};

// The cell font of the installed VGA console font with the given glyph height (8, 14 or 16),
// width 8 or 9 (9 repeats the eighth column for the line-drawing bytes 0xC0-0xDF). A glyph
// the font lacks, and every glyph when the font cannot be read, draws as a box, except the
// block elements and shades (0xB0-0xB2, 0xDB-0xDF), drawn from their definition; bytes 0x00
// and 0x20 are blank. Loaded once per size.
const CellFont& cellFont(int width, int height);

} // namespace platform
