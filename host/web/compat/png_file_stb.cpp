// PNG files for the WebAssembly build, through stb instead of libpng: the same interface and
// the same guarantees (written whole or not at all), the same pixels; the compressed bytes
// differ from libpng's.
#include "util/png_file.h"

#include "util/whole_file.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace hostio {

namespace {

// The encoder's write callback: context is the vector pngBytes passes in, and each piece is
// appended in the order it arrives.
void appendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<unsigned char>*>(context);
    auto* bytes = static_cast<unsigned char*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

} // namespace

bool writePng(const std::filesystem::path& path, const RgbaImage& image, std::string& error) {
    // The picture is encoded in memory first, so an image that cannot be encoded never touches the
    // file at path.
    std::string bytes;
    if (!pngBytes(image, bytes)) {
        error = "cannot encode the PNG " + path.string() + ": empty or inconsistent image";
        return false;
    }
    return writeWholeFile(path, bytes, error);
}

bool pngBytes(const RgbaImage& image, std::string& bytes) {
    // The encoder reads width * height pixels without knowing the buffer's size, so the size must
    // match exactly. The cast makes the product a std::size_t, not an int that could overflow.
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != static_cast<std::size_t>(image.width) * image.height)
        return false;
    std::vector<unsigned char> encoded;
    if (!stbi_write_png_to_func(appendBytes, &encoded, image.width, image.height, 4,
                                image.pixels.data(), image.width * 4))
        return false;
    bytes.assign(encoded.begin(), encoded.end());
    return true;
}

bool readPng(const std::filesystem::path& path, RgbaImage& image, std::string& error) {
    int width = 0;
    int height = 0;
    int channels = 0;
    // The final 4 asks for RGBA whatever the file holds, and the deleter releases the decoder's
    // buffer on each way out.
    std::unique_ptr<unsigned char, void (*)(void*)> pixels(
        stbi_load(path.c_str(), &width, &height, &channels, 4), stbi_image_free);
    if (!pixels) {
        error = "cannot read " + path.string() + ": " +
                (stbi_failure_reason() ? stbi_failure_reason() : "unknown reason");
        return false;
    }
    // Reached only after a successful decode: on failure the caller's image keeps its old
    // contents.
    image.width = width;
    image.height = height;
    image.pixels.resize(std::size_t(width) * height);
    // One element of pixels is one pixel of four bytes, hence the factor.
    std::memcpy(image.pixels.data(), pixels.get(), image.pixels.size() * 4);
    return true;
}

} // namespace hostio
