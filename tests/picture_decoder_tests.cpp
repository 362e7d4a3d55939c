// Hostile and broken pictures: every decoder's work is bounded, a truncated picture of any kind
// is refused (missing data never filled in), and a picture over the pixel limit is told as too
// large. The pictures are made here: by libjpeg, by gdk-pixbuf's writers and by hand.

#include "picture/picture_reader.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <jpeglib.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

constexpr int width = 96;
constexpr int height = 64;

unsigned char shade(int x, int y) {
    return static_cast<unsigned char>((x * 5 + y * 3) & 0xFF);
}

// The picture as a JPEG from libjpeg, progressive or not.
Bytes jpeg(bool progressive, int w = width, int h = height) {
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = JDIMENSION(w);
    info.image_height = JDIMENSION(h);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    if (progressive)
        jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(std::size_t(w) * 3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            row[std::size_t(x) * 3] = row[std::size_t(x) * 3 + 1] = row[std::size_t(x) * 3 + 2] =
                shade(x, y);
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    Bytes bytes(out, out + size);
    std::free(out);
    return bytes;
}

// A progressive JPEG whose first scan comes again and again (a first scan reads nothing of the
// ones before it, so each copy decodes): each scan is decoded over the whole picture, so the
// work grows with the scans while the file stays small.
Bytes jpegRepeatingItsFirstScan(int times, int w, int h) {
    Bytes bytes = jpeg(true, w, h);
    std::size_t at = 2;
    while (at + 3 < bytes.size() && bytes[at + 1] != 0xDA) // the marker segments before it
        at += 2 + (std::size_t(bytes[at + 2]) << 8 | bytes[at + 3]);
    const std::size_t scanStart = at;
    at += 2;
    while (at + 1 < bytes.size() && // its entropy-coded data, up to the next marker
           !(bytes[at] == 0xFF && bytes[at + 1] != 0 &&
             (bytes[at + 1] < 0xD0 || bytes[at + 1] > 0xD7)))
        ++at;
    const Bytes scan(bytes.begin() + std::ptrdiff_t(scanStart), bytes.begin() + std::ptrdiff_t(at));
    Bytes repeated(bytes.begin(), bytes.begin() + std::ptrdiff_t(at));
    for (int i = 0; i < times; ++i)
        repeated.insert(repeated.end(), scan.begin(), scan.end());
    repeated.insert(repeated.end(), bytes.begin() + std::ptrdiff_t(at), bytes.end());
    return repeated;
}

// The picture as a GIF of 256 greys: LZW codes of 9 bits, each pixel a literal, the table
// cleared before it would need wider codes.
Bytes gif(int w = width, int h = height) {
    Bytes bytes = {'G', 'I', 'F', '8', '9', 'a'};
    auto put16 = [&](int value) {
        bytes.push_back(static_cast<unsigned char>(value));
        bytes.push_back(static_cast<unsigned char>(value >> 8));
    };
    put16(w);
    put16(h);
    bytes.insert(bytes.end(), {0xF7, 0, 0}); // a global table of 256 colours
    for (int i = 0; i < 256; ++i)
        bytes.insert(bytes.end(), {static_cast<unsigned char>(i), static_cast<unsigned char>(i),
                                   static_cast<unsigned char>(i)});
    bytes.push_back(0x2C);
    put16(0);
    put16(0);
    put16(w);
    put16(h);
    bytes.push_back(0);
    bytes.push_back(8); // the LZW code size
    Bytes data;
    std::uint32_t bits = 0;
    int count = 0;
    auto code = [&](std::uint32_t value) {
        bits |= value << count;
        count += 9;
        while (count >= 8) {
            data.push_back(static_cast<unsigned char>(bits));
            bits >>= 8;
            count -= 8;
        }
    };
    int sinceClear = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (sinceClear++ % 200 == 0)
                code(256);
            code(shade(x, y));
        }
    code(257);
    if (count > 0)
        data.push_back(static_cast<unsigned char>(bits));
    for (std::size_t at = 0; at < data.size(); at += 255) {
        const std::size_t length = std::min<std::size_t>(255, data.size() - at);
        bytes.push_back(static_cast<unsigned char>(length));
        bytes.insert(bytes.end(), data.begin() + std::ptrdiff_t(at),
                     data.begin() + std::ptrdiff_t(at + length));
    }
    bytes.push_back(0);
    bytes.push_back(0x3B);
    return bytes;
}

// The picture through one of gdk-pixbuf's writers ("tiff", "webp"); empty when it has none.
Bytes written(const char* kind) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
    guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            std::fill_n(pixels + y * stride + x * 3, 3, shade(x, y));
    gchar* buffer = nullptr;
    gsize size = 0;
    Bytes bytes;
    if (gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, kind, nullptr, nullptr))
        bytes.assign(buffer, buffer + size);
    g_free(buffer);
    g_object_unref(pixbuf);
    return bytes;
}

Bytes text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

bool decodes(const Bytes& bytes, std::string& error, const picture::DecodeBounds& bounds = {}) {
    hostio::RgbaImage decoded;
    error.clear();
    return picture::decodePicture(bytes, "p", decoded, error, bounds);
}

bool svgIsRead() {
    std::string error;
    return decodes(text("<svg xmlns='http://www.w3.org/2000/svg' width='8' height='8'>"
                        "<rect width='8' height='8' fill='red'/></svg>"),
                   error);
}

std::string hugeSvg(const std::string& filter) {
    return "<svg xmlns='http://www.w3.org/2000/svg' width='8000' height='8000'><filter id='f'>" +
           filter + "</filter><rect width='8000' height='8000' fill='red' filter='url(#f)'/></svg>";
}

TEST(HostilePictures, SvgFiltersThatRunForMinutesOrTakeGigabytesAreStoppedAtTheBound) {
    if (!svgIsRead())
        GTEST_SKIP() << "no SVG loader is installed";
    std::string blurs;
    for (int i = 0; i < 40; ++i)
        blurs += "<feGaussianBlur stdDeviation='50'/>";
    const std::string cases[] = {
        hugeSvg("<feMorphology radius='3000'/>"),
        hugeSvg("<feTurbulence baseFrequency='0.01' numOctaves='1000'/>"),
        hugeSvg(blurs),
    };
    picture::DecodeBounds low;
    low.cpuSeconds = 1;
    low.wallSeconds = 120; // far more than 1 s of processor time, on a busy machine too
    low.memoryBytes = std::size_t{512} << 20;
    for (const std::string& svg : cases) {
        std::string error;
        EXPECT_FALSE(decodes(text(svg), error, low)) << svg.substr(0, 120);
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        const bool bounded = error.rfind("p takes too long to decode (more than ", 0) == 0 ||
                             error.rfind("p needs too much memory to decode", 0) == 0 ||
                             error.rfind("cannot decode p: its decoder stopped", 0) == 0;
        EXPECT_TRUE(bounded) << error;
    }
}

TEST(HostilePictures, ADecoderPastTheMemoryBoundIsStopped) {
    if (!svgIsRead())
        GTEST_SKIP() << "no SVG loader is installed";
    picture::DecodeBounds small;
    small.memoryBytes = std::size_t{160} << 20;
    // Plain, but its canvas alone is 256 MB.
    std::string error;
    EXPECT_FALSE(decodes(text(hugeSvg("<feOffset dx='1'/>")), error, small));
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    EXPECT_NE(error.find("more than 160 MiB"), std::string::npos) << error;
}

TEST(HostilePictures, AProgressiveJpegOfEndlessScansIsRefusedAtTheScanLimit) {
    std::string error;
    EXPECT_TRUE(decodes(jpeg(true), error)) << error; // ten scans
    EXPECT_TRUE(decodes(jpegRepeatingItsFirstScan(80, width, height), error)) << error;
    EXPECT_FALSE(decodes(jpegRepeatingItsFirstScan(2000, 256, 256), error));
    EXPECT_EQ(error, "p takes too long to decode (more than 100 progressive scans)");
}

// The decoders in the child process hand back exactly the pixels they decode in this one.
TEST(HostilePictures, TheBoundedDecoderGivesThePixelsOfTheDecoderInThisProcess) {
    const Bytes tiff = written("tiff");
    ASSERT_FALSE(tiff.empty());
    picture::DecodeBounds inThisProcess;
    inThisProcess.separateProcess = false;
    hostio::RgbaImage here;
    hostio::RgbaImage child;
    std::string error;
    ASSERT_TRUE(picture::decodePicture(tiff, "p", here, error, inThisProcess)) << error;
    ASSERT_TRUE(picture::decodePicture(tiff, "p", child, error)) << error;
    EXPECT_EQ(child.width, width);
    EXPECT_EQ(child.height, height);
    EXPECT_EQ(child.pixels, here.pixels);
    EXPECT_EQ(child.pixels[5 * width + 7], 0xFF000000u | 0x010101u * shade(7, 5));
}

// Every kind, whole, is read; cut anywhere inside its pixels, it is refused, never shown with
// the missing part filled in.
TEST(BrokenPictures, ATruncatedPictureOfEveryKindIsRefused) {
    struct Kind {
        const char* name;
        Bytes bytes;
    };
    const Kind kinds[] = {
        {"JPEG", jpeg(false)},     {"progressive JPEG", jpeg(true)}, {"GIF", gif()},
        {"WebP", written("webp")}, {"TIFF", written("tiff")},
    };
    for (const Kind& kind : kinds) {
        if (kind.bytes.empty()) {
            ADD_FAILURE() << "no writer for " << kind.name;
            continue;
        }
        std::string error;
        EXPECT_TRUE(decodes(kind.bytes, error)) << kind.name << ": " << error;
        for (double part : {0.9, 0.6}) {
            Bytes cut(kind.bytes.begin(),
                      kind.bytes.begin() + std::ptrdiff_t(double(kind.bytes.size()) * part));
            EXPECT_FALSE(decodes(cut, error)) << kind.name << " cut to " << part;
            EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        }
    }
}

TEST(BrokenPictures, APictureOverThePixelLimitIsToldAsTooLargeWithTheLimit) {
    Bytes png = written("png"); // its size made 9000 x 9000, the header's check sum with it
    for (std::size_t at : {16, 20}) {
        png[at + 2] = 0x23;
        png[at + 3] = 0x28;
    }
    const uLong crc = crc32(0, png.data() + 12, 17);
    for (std::size_t i = 0; i < 4; ++i)
        png[29 + i] = static_cast<unsigned char>(crc >> (24 - 8 * i));
    Bytes jpegHeader = jpeg(false);
    for (std::size_t at = 2; at + 8 < jpegHeader.size(); ++at)
        if (jpegHeader[at] == 0xFF && jpegHeader[at + 1] == 0xC0) { // its frame: the size
            jpegHeader[at + 5] = jpegHeader[at + 7] = 0x23;
            jpegHeader[at + 6] = jpegHeader[at + 8] = 0x28;
            break;
        }
    Bytes gifHeader = gif(1, 1);
    gifHeader[6] = gifHeader[8] = 0x28;
    gifHeader[7] = gifHeader[9] = 0x23;
    Bytes bmp = {
        'B', 'M', 0, 0,    0,    0, 0, 0,    0,    0, 54, 0, 0, 0,  40,
        0,   0,   0, 0x28, 0x23, 0, 0, 0x28, 0x23, 0, 0,  1, 0, 24, 0}; // 9000 x 9000, 24 bits
    bmp.resize(54 + 64, 0);
    const Bytes svg = text("<svg xmlns='http://www.w3.org/2000/svg' width='9000' height='9000'/>");
    struct Case {
        const char* kind;
        Bytes bytes;
    };
    const Case cases[] = {
        {"PNG", png}, {"JPEG", jpegHeader}, {"GIF", gifHeader}, {"BMP", bmp}, {"SVG", svg}};
    for (const Case& c : cases) {
        if (std::string(c.kind) == "SVG" && !svgIsRead())
            continue;
        std::string error;
        EXPECT_FALSE(decodes(c.bytes, error)) << c.kind;
        EXPECT_EQ(error, "p is too large (9000 x 9000 pixels): the limit is 67108864 pixels, as "
                         "8192 x 8192")
            << c.kind;
    }
}

} // namespace
