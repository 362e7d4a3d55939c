#include "picture/picture_reader.h"

#include "picture/jpeg_reader.h"
#include "picture/pixbuf_reader.h"
#include "picture/png_reader.h"
#include "util/bounded_read.h"

#include <stb_image.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <vector>

namespace picture {

namespace {

enum class PictureFormat { Png, Jpeg, Gif, Bmp, Unknown };

bool isWebp(const std::vector<unsigned char>& bytes) {
    return bytes.size() >= 12 && std::equal(bytes.begin(), bytes.begin() + 4, "RIFF") &&
           std::equal(bytes.begin() + 8, bytes.begin() + 12, "WEBP");
}

// The formats are told by their signatures, not by the file name.
PictureFormat formatOf(const std::vector<unsigned char>& bytes) {
    auto startsWith = [&](std::initializer_list<unsigned char> signature) {
        return bytes.size() >= signature.size() &&
               std::equal(signature.begin(), signature.end(), bytes.begin());
    };
    if (startsWith({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}))
        return PictureFormat::Png;
    if (startsWith({0xFF, 0xD8, 0xFF}))
        return PictureFormat::Jpeg;
    if (startsWith({'G', 'I', 'F', '8'}))
        return PictureFormat::Gif;
    if (startsWith({'B', 'M'}))
        return PictureFormat::Bmp;
    return PictureFormat::Unknown;
}

std::uint32_t littleEndian(const std::vector<unsigned char>& bytes, std::size_t at, int count) {
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = value << 8 | bytes[at + std::size_t(i)];
    return value;
}

// An uncompressed BMP holds every row of its pixels: one whose bytes end before its last row is
// truncated. Refused before decoding, which would otherwise fill the missing rows with black
// (and spend its time doing so on a picture of millions of rows).
bool bmpIsTruncated(const std::vector<unsigned char>& bytes, int width, int height) {
    if (bytes.size() < 34)
        return true;
    const std::uint32_t dataOffset = littleEndian(bytes, 10, 4);
    const std::uint32_t headerSize = littleEndian(bytes, 14, 4);
    if (headerSize < 40)
        return false; // the old OS/2 header: left to the decoder
    const std::uint32_t bitsPerPixel = littleEndian(bytes, 28, 2);
    const std::uint32_t compression = littleEndian(bytes, 30, 4);
    if (compression == 1 || compression == 2)
        return false; // run-length encoded rows have no fixed size (any other value is read raw)
    const std::uint64_t rowBytes = (std::uint64_t(width) * bitsPerPixel + 31) / 32 * 4;
    return std::uint64_t(dataOffset) + rowBytes * std::uint64_t(height) > bytes.size();
}

// A BMP header that any BMP reader can trust: a known header size, pixels that start inside
// the file, a known depth, a palette of at most 256 colours and a size within the limit. The
// system's BMP loader allocates from these fields before it checks them, so a damaged header never
// reaches it.
bool bmpHeaderIsSane(const std::vector<unsigned char>& bytes) {
    if (bytes.size() < 26)
        return false;
    const std::uint32_t headerSize = littleEndian(bytes, 14, 4);
    if (headerSize == 12) { // the old OS/2 header: 16-bit sizes, no compression
        const std::uint32_t depth = littleEndian(bytes, 24, 2);
        return littleEndian(bytes, 18, 2) > 0 && littleEndian(bytes, 20, 2) > 0 &&
               littleEndian(bytes, 22, 2) == 1 &&
               (depth == 1 || depth == 4 || depth == 8 || depth == 24);
    }
    if ((headerSize != 40 && headerSize != 52 && headerSize != 56 && headerSize != 64 &&
         headerSize != 108 && headerSize != 124) ||
        bytes.size() < 54)
        return false;
    const auto width = static_cast<std::int32_t>(littleEndian(bytes, 18, 4));
    const auto height = static_cast<std::int32_t>(littleEndian(bytes, 22, 4));
    const std::uint32_t planes = littleEndian(bytes, 26, 2);
    const std::uint32_t bitsPerPixel = littleEndian(bytes, 28, 2);
    const std::uint32_t compression = littleEndian(bytes, 30, 4);
    const std::uint32_t coloursUsed = littleEndian(bytes, 46, 4);
    const std::uint32_t dataOffset = littleEndian(bytes, 10, 4);
    if (dataOffset < 14 + headerSize || dataOffset > bytes.size())
        return false; // the pixels would start outside the file
    const std::uint64_t rows = height < 0 ? 0 - std::int64_t(height) : std::uint64_t(height);
    return width > 0 && rows > 0 && std::uint64_t(width) * rows <= maxPicturePixels &&
           planes == 1 &&
           (bitsPerPixel == 1 || bitsPerPixel == 4 || bitsPerPixel == 8 || bitsPerPixel == 16 ||
            bitsPerPixel == 24 || bitsPerPixel == 32) &&
           compression <= 3 && coloursUsed <= 256;
}

// A GIF's first frame (the one read) is whole when the file holds every block up to the end of
// that frame's pixel data: its sub-blocks, each a length and that many bytes, ending with an
// empty one. A file that ends inside them is truncated; the decoder would fill the rest of the
// frame with the background. What follows the first frame is not read, so not checked.
bool gifFirstFrameIsTruncated(const std::vector<unsigned char>& bytes) {
    const std::size_t size = bytes.size();
    if (size < 13)
        return true;
    std::size_t at = 13;
    if (bytes[10] & 0x80)
        at += 3 * (std::size_t{2} << (bytes[10] & 7)); // the global colour table
    // Skips a chain of sub-blocks; false when the file ends inside it.
    auto skipSubBlocks = [&] {
        while (at < size) {
            const std::size_t length = bytes[at++];
            if (length == 0)
                return true;
            at += length;
        }
        return false;
    };
    while (at < size) {
        if (bytes[at] == 0x21) { // an extension: its label, then sub-blocks
            at += 2;
            if (!skipSubBlocks())
                return true;
        } else if (bytes[at] == 0x2C) { // the first frame
            if (at + 10 > size)
                return true;
            const unsigned char flags = bytes[at + 9];
            at += 10;
            if (flags & 0x80)
                at += 3 * (std::size_t{2} << (flags & 7)); // its local colour table
            at += 1;                                       // the LZW code size
            return !skipSubBlocks();
        } else {
            return false; // the trailer, or a block the decoder judges
        }
    }
    return true;
}

// A WebP file says its length in its RIFF header: one shorter than that is truncated (the
// system's loader shows the part it has and fills in the rest).
bool webpIsTruncated(const std::vector<unsigned char>& bytes) {
    return 8 + std::uint64_t(littleEndian(bytes, 4, 4)) > bytes.size();
}

// The size a BMP header gives (with the newer headers, of 40 bytes and more), to refuse a
// picture too large as such, before its other fields are judged; false for the old header.
bool bmpSize(const std::vector<unsigned char>& bytes, std::uint64_t& width, std::uint64_t& rows) {
    if (bytes.size() < 26 || littleEndian(bytes, 14, 4) < 40)
        return false;
    const auto signedWidth = static_cast<std::int32_t>(littleEndian(bytes, 18, 4));
    const auto height = static_cast<std::int32_t>(littleEndian(bytes, 22, 4));
    width = signedWidth < 0 ? 0 : std::uint64_t(signedWidth);
    rows = height < 0 ? std::uint64_t(0 - std::int64_t(height)) : std::uint64_t(height);
    return true;
}

struct StbFree {
    void operator()(unsigned char* pixels) const { stbi_image_free(pixels); }
};

// The one line that says why a picture is refused.
std::string refusal(const std::string& name, Decoded outcome, const std::string& reason) {
    switch (outcome) {
    case Decoded::Yes:
        break;
    case Decoded::Damaged:
        return "cannot decode " + name + ", damaged or truncated? (" + reason + ")";
    case Decoded::NotAPicture:
        return name + " is not a picture that can be read (" + reason + ")";
    case Decoded::TooLarge:
        return name + " is too large (" + reason + "): the limit is " +
               std::to_string(maxPicturePixels) + " pixels, as 8192 x 8192";
    case Decoded::TooMuchWork:
        return name + " takes too long to decode (" + reason + ")";
    case Decoded::TooMuchMemory:
        return name + " needs too much memory to decode (" + reason + ")";
    case Decoded::DecoderFailed:
        return "cannot decode " + name + ": " + reason;
    }
    return "cannot decode " + name;
}

// The bytes decoded by the decoder for their kind. The reason is one line when the outcome is
// not Yes.
Decoded decodeBytes(const std::vector<unsigned char>& bytes, const DecodeBounds& bounds,
                    hostio::RgbaImage& picture, std::string& reason) {
    const PictureFormat format = formatOf(bytes);
    // What the built-in decoders do not know goes to the system's picture loaders.
    if (format == PictureFormat::Unknown) {
        if (isWebp(bytes) && webpIsTruncated(bytes)) {
            reason = "its data ends early";
            return Decoded::Damaged;
        }
        return decodeWithPixbuf(bytes, maxPicturePixels, bounds, picture, reason);
    }
    // PNG files go to libpng: the other decoder passes a null buffer on some damaged ones.
    if (format == PictureFormat::Png)
        return decodePng(bytes, maxPicturePixels, picture, reason);
    // JPEG files go to libjpeg: the other decoder overruns its tables on some damaged ones.
    if (format == PictureFormat::Jpeg)
        return decodeJpeg(bytes, maxPicturePixels, picture, reason);
    if (bytes.size() > std::size_t(INT32_MAX)) {
        reason = "more than 2 GiB";
        return Decoded::NotAPicture;
    }
    std::uint64_t bmpWidth = 0;
    std::uint64_t bmpRows = 0;
    if (format == PictureFormat::Bmp && bmpSize(bytes, bmpWidth, bmpRows) &&
        bmpWidth * bmpRows > maxPicturePixels) {
        reason = pixelSize(bmpWidth, bmpRows);
        return Decoded::TooLarge;
    }
    if (format == PictureFormat::Bmp && !bmpHeaderIsSane(bytes)) {
        reason = "a damaged BMP header";
        return Decoded::Damaged;
    }
    if (format == PictureFormat::Gif && gifFirstFrameIsTruncated(bytes)) {
        reason = "its data ends early";
        return Decoded::Damaged;
    }
    int width = 0;
    int height = 0;
    int channels = 0;
    // Refuse pictures whose pixels would not fit in memory before decoding them.
    const bool known =
        stbi_info_from_memory(bytes.data(), int(bytes.size()), &width, &height, &channels);
    // A picture too large is refused as it is: no other decoder gets it, as the system's
    // loaders allocate a whole canvas before they look at its size.
    if (known && (width <= 0 || height <= 0 ||
                  std::uint64_t(width) * std::uint64_t(height) > maxPicturePixels)) {
        reason = pixelSize(std::uint64_t(std::max(width, 0)), std::uint64_t(std::max(height, 0)));
        return Decoded::TooLarge;
    }
    if (!known) {
        // The built-in decoder knows no RLE-compressed BMP, for one: the system's loaders may.
        Decoded outcome = decodeWithPixbuf(bytes, maxPicturePixels, bounds, picture, reason);
        return outcome == Decoded::NotAPicture ? Decoded::Damaged : outcome;
    }
    if (format == PictureFormat::Bmp && bmpIsTruncated(bytes, width, height)) {
        reason = "its pixels end early";
        return Decoded::Damaged;
    }
    std::unique_ptr<unsigned char, StbFree> pixels(
        stbi_load_from_memory(bytes.data(), int(bytes.size()), &width, &height, &channels, 4));
    if (!pixels) {
        const char* failure = stbi_failure_reason();
        const std::string stbReason = failure ? failure : "";
        Decoded outcome = decodeWithPixbuf(bytes, maxPicturePixels, bounds, picture, reason);
        if (outcome == Decoded::Yes)
            return outcome;
        if (outcome == Decoded::Damaged || outcome == Decoded::NotAPicture) {
            if (!stbReason.empty())
                reason = stbReason;
            return Decoded::Damaged;
        }
        return outcome;
    }
    picture.width = width;
    picture.height = height;
    picture.pixels.resize(std::size_t(width) * height);
    std::memcpy(picture.pixels.data(), pixels.get(), picture.pixels.size() * 4);
    return Decoded::Yes;
}

} // namespace

bool readPicture(const std::filesystem::path& path, hostio::RgbaImage& picture, std::string& error,
                 const DecodeBounds& bounds) {
    const bool standardInput = path == "-";
    const std::string name = standardInput ? "standard input" : path.string();
    std::vector<unsigned char> bytes;
    std::string reason;
    switch (hostio::readBounded(path.string(), maxPictureBytes, bytes, reason)) {
    case hostio::ReadOutcome::Failed:
        error = "cannot read " + name + ": " + reason;
        return false;
    case hostio::ReadOutcome::TooLarge:
        error = name + " is larger than 256 MiB";
        return false;
    case hostio::ReadOutcome::Read:
        break;
    }
    return decodePicture(bytes, name, picture, error, bounds);
}

bool decodePicture(const std::vector<unsigned char>& bytes, const std::string& name,
                   hostio::RgbaImage& picture, std::string& error, const DecodeBounds& bounds) {
    std::string reason;
    const Decoded outcome = decodeBytes(bytes, bounds, picture, reason);
    if (outcome == Decoded::Yes)
        return true;
    picture = {};
    error = refusal(name, outcome, reason);
    return false;
}

const char* picturesReadByThisBuild() {
    return picturesRead();
}

} // namespace picture
