/*
 * Turns the bytes of a PSF console font into glyph bitmaps and a map from characters to glyph
 * indices. load reads the file through zlib and hands the bytes to parse, which recognises the
 * version by its magic, checks the sizes, copies the glyphs and then walks the Unicode table if
 * the header announces one. A caller asks glyphIndex for an index and, unless it is -1, passes it
 * to pixelSet. Failures come back as nullopt with the reason in error.
 */
#include "platform/display/font_build/psf_font.h"

#include <zlib.h>

namespace platform {

namespace {

constexpr std::uint8_t psf1Magic0 = 0x36;
constexpr std::uint8_t psf1Magic1 = 0x04;
constexpr std::uint8_t psf1Mode512 = 0x01;
constexpr std::uint8_t psf1ModeHasTable = 0x02;
constexpr std::uint8_t psf1ModeHasSequences = 0x04;
constexpr std::uint16_t psf1Separator = 0xFFFF;
constexpr std::uint16_t psf1StartSequence = 0xFFFE;

constexpr std::uint32_t psf2Magic = 0x864AB572;
constexpr std::uint32_t psf2HasTable = 0x01;
constexpr std::uint8_t psf2Separator = 0xFF;
constexpr std::uint8_t psf2StartSequence = 0xFE;

// Assembles the value byte by byte, so host byte order and alignment do not matter: 72 B5 4A 86
// reads as 0x864AB572. The caller must know that at + 3 is inside bytes; parse requires 32 bytes
// first.
std::uint32_t readLe32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return std::uint32_t(bytes[at]) | std::uint32_t(bytes[at + 1]) << 8 |
           std::uint32_t(bytes[at + 2]) << 16 | std::uint32_t(bytes[at + 3]) << 24;
}

// Decodes one UTF-8 character at `at`, advancing it; false on a malformed sequence.
bool decodeUtf8(const std::vector<std::uint8_t>& bytes, std::size_t end, std::size_t& at,
                char32_t& codePoint) {
    // The caller guarantees at < end, as the table loop in parse does.
    const std::uint8_t lead = bytes[at];
    int extra = 0;
    if (lead < 0x80) {
        codePoint = lead;
    } else if ((lead & 0xE0) == 0xC0) {
        // The lead byte gives the top bits and the loop below appends six per continuation byte:
        // C3 A9 starts as 3 and becomes 3 << 6 | 0x29 = 0xE9.
        codePoint = lead & 0x1F;
        extra = 1;
    } else if ((lead & 0xF0) == 0xE0) {
        codePoint = lead & 0x0F;
        extra = 2;
    } else if ((lead & 0xF8) == 0xF0) {
        codePoint = lead & 0x07;
        extra = 3;
    } else {
        // Ends here for a continuation byte without a lead (0x80 to 0xBF) and for bytes from 0xF8
        // up.
        return false;
    }
    // Must come before the loop, which reads all the continuation bytes without looking at end.
    if (at + 1 + std::size_t(extra) > end)
        return false;
    for (int i = 1; i <= extra; ++i) {
        const std::uint8_t next = bytes[at + std::size_t(i)];
        if ((next & 0xC0) != 0x80)
            return false;
        codePoint = codePoint << 6 | (next & 0x3F);
    }
    at += 1 + std::size_t(extra);
    return true;
}

std::optional<std::vector<std::uint8_t>> readGzipFile(const std::filesystem::path& path,
                                                      std::string& error) {
    // gzopen reads plain files unchanged, so an uncompressed font loads too.
    gzFile file = gzopen(path.c_str(), "rb");
    if (!file) {
        error = "cannot open font " + path.string();
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[16384];
    for (;;) {
        const int got = gzread(file, chunk, sizeof chunk);
        // gzread returns a negative count on an error and 0 at the end of the data, so the two
        // need separate exits.
        if (got < 0) {
            gzclose(file);
            error = "cannot read font " + path.string();
            return std::nullopt;
        }
        if (got == 0)
            break;
        bytes.insert(bytes.end(), chunk, chunk + got);
        // Counts decompressed bytes, so a small gzip file that expands past 16 MB is refused
        // within one chunk of crossing the limit.
        if (bytes.size() > (std::size_t(16) << 20)) {
            gzclose(file);
            error = "font " + path.string() + " is too large";
            return std::nullopt;
        }
    }
    gzclose(file);
    return bytes;
}

} // namespace

std::optional<PsfFont> PsfFont::load(const std::filesystem::path& path, std::string& error) {
    auto bytes = readGzipFile(path, error);
    if (!bytes)
        return std::nullopt;
    // parse knows no file name, so the path is put in front of its message; the messages of
    // readGzipFile already contain it.
    auto font = parse(*bytes, error);
    if (!font)
        error = path.string() + ": " + error;
    return font;
}

std::optional<PsfFont> PsfFont::parse(const std::vector<std::uint8_t>& bytes, std::string& error) {
    PsfFont font;
    std::size_t glyphStart = 0;
    bool hasTable = false;
    bool utf8Table = false;
    bool sequences = false;
    // Version 1 has a 4-byte header: the magic, a mode byte and the glyph height. Glyphs are 8
    // pixels wide, one byte per row, so the height is also the byte count of a glyph.
    if (bytes.size() >= 4 && bytes[0] == psf1Magic0 && bytes[1] == psf1Magic1) {
        const std::uint8_t mode = bytes[2];
        font.width_ = 8;
        font.height_ = bytes[3];
        font.glyphCount_ = (mode & psf1Mode512) ? 512 : 256;
        font.bytesPerGlyph_ = bytes[3];
        hasTable = (mode & (psf1ModeHasTable | psf1ModeHasSequences)) != 0;
        sequences = true;
        glyphStart = 4;
    } else if (bytes.size() >= 32 && readLe32(bytes, 0) == psf2Magic) {
        const std::uint32_t headerSize = readLe32(bytes, 8);
        const std::uint32_t flags = readLe32(bytes, 12);
        const std::uint32_t count = readLe32(bytes, 16);
        const std::uint32_t charSize = readLe32(bytes, 20);
        const std::uint32_t height = readLe32(bytes, 24);
        const std::uint32_t width = readLe32(bytes, 28);
        // Rows are padded to whole bytes, so a 9x16 glyph needs a charSize of 16 * 2 = 32. The
        // limits also bound the product taken later: 65536 glyphs of 64 * 2 bytes are 8 MB.
        if (width == 0 || width > 16 || height == 0 || height > 64 || count == 0 || count > 65536 ||
            charSize != height * ((width + 7) / 8) || headerSize < 32) {
            error = "unsupported glyph size";
            return std::nullopt;
        }
        font.width_ = int(width);
        font.height_ = int(height);
        font.glyphCount_ = int(count);
        font.bytesPerGlyph_ = charSize;
        hasTable = (flags & psf2HasTable) != 0;
        utf8Table = true;
        sequences = true;
        // Taking the header's own size skips any fields beyond the 32 bytes read here.
        glyphStart = headerSize;
    } else {
        error = "not a PSF font";
        return std::nullopt;
    }
    // Only a version 1 font can still have height 0, since the version 2 branch has already
    // refused it.
    if (font.height_ == 0) {
        error = "glyphs of height 0";
        return std::nullopt;
    }
    const std::size_t glyphBytes = std::size_t(font.glyphCount_) * font.bytesPerGlyph_;
    // The first test keeps the unsigned subtraction in the second from wrapping.
    if (glyphStart > bytes.size() || bytes.size() - glyphStart < glyphBytes) {
        error = "truncated glyphs";
        return std::nullopt;
    }
    font.glyphs_.assign(bytes.begin() + std::ptrdiff_t(glyphStart),
                        bytes.begin() + std::ptrdiff_t(glyphStart + glyphBytes));
    font.hasUnicodeTable_ = hasTable;
    if (!hasTable)
        return font;

    // One entry per glyph: single characters, then optional sequences (ignored), then the
    // separator. The first glyph that names a character keeps it.
    std::size_t at = glyphStart + glyphBytes;
    // Entries belong to glyphs by position alone, so each pass must consume exactly one entry,
    // separator included. If the table ends early, the remaining glyphs get no characters.
    for (int glyph = 0; glyph < font.glyphCount_ && at < bytes.size(); ++glyph) {
        bool inSequence = false;
        while (at < bytes.size()) {
            if (utf8Table) {
                // Both markers must be tested before decoding, because 0xFF and 0xFE are not valid
                // UTF-8 leads and decodeUtf8 would reject them.
                if (bytes[at] == psf2Separator) {
                    ++at;
                    break;
                }
                // From here to the separator characters are still decoded, to find where the entry
                // ends, but no longer stored.
                if (bytes[at] == psf2StartSequence) {
                    inSequence = true;
                    ++at;
                    continue;
                }
                char32_t codePoint = 0;
                if (!decodeUtf8(bytes, bytes.size(), at, codePoint)) {
                    error = "malformed Unicode table";
                    return std::nullopt;
                }
                if (!inSequence)
                    font.unicodeTable_.emplace(codePoint, glyph);
            } else {
                // Version 1 entries are 16-bit units; a single leftover byte ends the table
                // without an error.
                if (at + 2 > bytes.size()) {
                    at = bytes.size();
                    break;
                }
                const std::uint16_t value = std::uint16_t(bytes[at] | bytes[at + 1] << 8);
                at += 2;
                if (value == psf1Separator)
                    break;
                if (value == psf1StartSequence && sequences) {
                    inSequence = true;
                    continue;
                }
                if (!inSequence)
                    font.unicodeTable_.emplace(char32_t(value), glyph);
            }
        }
    }
    return font;
}

int PsfFont::glyphIndex(char32_t codePoint) const {
    // With 256 glyphs and no table, 0x41 gives 65 and 0x2500 gives -1.
    if (!hasUnicodeTable_)
        return codePoint < char32_t(glyphCount_) ? int(codePoint) : -1;
    auto found = unicodeTable_.find(codePoint);
    return found == unicodeTable_.end() ? -1 : found->second;
}

// The index, x and y must lie within the font's glyph count, width and height. At width 9 a row
// takes 2 bytes, so pixel (8, 1) is bit 7 of byte 1 * 2 + 1 = 3 of the glyph.
bool PsfFont::pixelSet(int index, int x, int y) const {
    const std::size_t rowBytes = (std::size_t(width_) + 7) / 8;
    const std::uint8_t byte = glyphs_[std::size_t(index) * bytesPerGlyph_ +
                                      std::size_t(y) * rowBytes + std::size_t(x) / 8];
    return (byte >> (7 - x % 8)) & 1;
}

} // namespace platform
