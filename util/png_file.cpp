/*
 * Encodes RGBA pixels with libpng's row writer and decodes them with its simplified png_image
 * interface. Writing builds the complete PNG in memory first and only then hands the bytes to
 * writeWholeFile, so an image that cannot be encoded never touches its target.
 */
#include "util/png_file.h"

#include "util/whole_file.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace hostio {

namespace {

// libpng's own handlers print "libpng error: ..." on standard error; ours print nothing, so
// that a failure is told in the one line of its caller.
extern "C" void quietError(png_structp png, png_const_charp) {
    // The handler must not return to libpng; the jump lands at the setjmp in encodePng, which then
    // yields 1.
    png_longjmp(png, 1);
}
extern "C" void quietWarning(png_structp, png_const_charp) {}

// libpng reports errors by longjmp; nothing with a destructor lives in this frame.
bool encodePng(std::FILE* file, const RgbaImage& image) {
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, quietError, quietWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    // A null info skips setjmp. Otherwise setjmp gives 0 on the first pass, and a libpng error
    // raised further down comes back here with 1, so this one branch frees the structures for both
    // cases.
    if (!info || setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y) {
        // On a little-endian machine the pixel 0x80332211 lies in memory as 11 22 33 80, the R, G,
        // B, A order of a PNG row.
        auto* row = reinterpret_cast<const png_byte*>(&image.pixels[std::size_t(y) * image.width]);
        png_write_row(png, const_cast<png_bytep>(row));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

bool writePng(const std::filesystem::path& path, const RgbaImage& image, std::string& error) {
    std::string bytes;
    if (!pngBytes(image, bytes)) {
        error = "cannot encode the PNG " + path.string() + ": empty or inconsistent image";
        return false;
    }
    return writeWholeFile(path, bytes, error);
}

bool pngBytes(const RgbaImage& image, std::string& bytes) {
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != static_cast<std::size_t>(image.width) * image.height)
        return false;
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* stream = ::open_memstream(&buffer, &size);
    if (!stream)
        return false;
    bool ok = encodePng(stream, image);
    // buffer and size are valid only after a flush or close, so the stream is closed before the
    // bytes are copied.
    if (std::fclose(stream) != 0)
        ok = false;
    if (ok)
        bytes.assign(buffer, size);
    std::free(buffer);
    return ok;
}

bool readPng(const std::filesystem::path& path, RgbaImage& image, std::string& error) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) {
        error = "cannot read " + path.string() + ": " + png.message;
        return false;
    }
    png.format = PNG_FORMAT_RGBA;
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.pixels.assign(std::size_t(png.width) * png.height, 0);
    // A row stride of 0 means rows packed without gaps, as pixels holds them. image already has
    // its new size here, so its content counts only when true is returned.
    if (!png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr)) {
        error = "cannot read " + path.string() + ": " + png.message;
        png_image_free(&png);
        return false;
    }
    return true;
}

} // namespace hostio
