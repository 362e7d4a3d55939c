#pragma once
// PC Screen Font files (versions 1 and 2, optionally gzip-compressed): read when the binary is
// built, to make the glyph ROM; never at run time.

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

} // namespace platform
