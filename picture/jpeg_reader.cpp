#include "picture/jpeg_reader.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

namespace picture {

namespace {

// libjpeg reports an error by calling error_exit, which must not return: it jumps back.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

extern "C" void exitWithError(j_common_ptr info) {
    auto* errors = reinterpret_cast<ErrorManager*>(info->err);
    (*info->err->format_message)(info, errors->message);
    std::longjmp(errors->jump, 1);
}

// Warnings (a corrupt but readable file) are not printed: the tool says one line or none.
extern "C" void ignoreMessage(j_common_ptr, int) {}

// Decodes into pixels (already sized by the caller once the size is known); kept free of
// objects with destructors, as the error jumps out of it.
bool decode(const std::vector<unsigned char>& bytes, std::size_t maxPixels,
            hostio::RgbaImage& picture, ErrorManager& errors) {
    jpeg_decompress_struct info;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = exitWithError;
    errors.base.emit_message = ignoreMessage;
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    if (std::size_t(info.image_width) * info.image_height > maxPixels) {
        std::snprintf(errors.message, sizeof errors.message, "too many pixels (%ux%u)",
                      info.image_width, info.image_height);
        jpeg_destroy_decompress(&info);
        return false;
    }
    info.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&info);
    picture.width = static_cast<int>(info.output_width);
    picture.height = static_cast<int>(info.output_height);
    picture.pixels.resize(std::size_t(info.output_width) * info.output_height);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = reinterpret_cast<JSAMPROW>(
            &picture.pixels[std::size_t(info.output_scanline) * info.output_width]);
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

} // namespace

bool decodeJpeg(const std::vector<unsigned char>& bytes, std::size_t maxPixels,
                hostio::RgbaImage& picture, std::string& reason) {
    ErrorManager errors{};
    if (decode(bytes, maxPixels, picture, errors))
        return true;
    picture = {};
    reason = errors.message;
    return false;
}

} // namespace picture
