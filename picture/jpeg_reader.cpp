#include "picture/jpeg_reader.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
// After jpeglib.h; its message codes, for the warnings that tell of missing data.
#include <jerror.h>

namespace picture {

namespace {

// libjpeg reports an error by calling error_exit, which must not return: it jumps back. The
// warnings of missing data and the scan limit jump back the same way.
struct ErrorManager {
    jpeg_error_mgr base;
    jpeg_progress_mgr progress;
    std::jmp_buf jump;
    Decoded outcome;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void stop(j_common_ptr info, Decoded outcome) {
    auto* errors = reinterpret_cast<ErrorManager*>(info->err);
    errors->outcome = outcome;
    std::longjmp(errors->jump, 1);
}

extern "C" void exitWithError(j_common_ptr info) {
    (*info->err->format_message)(info, reinterpret_cast<ErrorManager*>(info->err)->message);
    stop(info, Decoded::Damaged);
}

// A warning that data is missing (the file ends early, or a segment does) is a refusal: libjpeg
// would go on and fill the rest of the picture with grey. Other warnings (a corrupt but
// readable file) are not printed: the tool says one line or none.
extern "C" void onMessage(j_common_ptr info, int level) {
    const int code = info->err->msg_code;
    if (level < 0 && (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER)) {
        (*info->err->format_message)(info, reinterpret_cast<ErrorManager*>(info->err)->message);
        stop(info, Decoded::Damaged);
    }
}

// Called as the scans are read: a progressive file past the scan limit stops there.
extern "C" void onProgress(j_common_ptr info) {
    if (!info->is_decompressor)
        return;
    auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
    if (decompress->input_scan_number > maxJpegScans) {
        std::snprintf(reinterpret_cast<ErrorManager*>(info->err)->message, JMSG_LENGTH_MAX,
                      "more than %d progressive scans", maxJpegScans);
        stop(info, Decoded::TooMuchWork);
    }
}

// Decodes into pixels (already sized by the caller once the size is known); kept free of
// objects with destructors, as the error jumps out of it.
bool decode(const std::vector<unsigned char>& bytes, std::size_t maxPixels,
            hostio::RgbaImage& picture, ErrorManager& errors) {
    jpeg_decompress_struct info;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = exitWithError;
    errors.base.emit_message = onMessage;
    errors.progress.progress_monitor = onProgress;
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    info.progress = &errors.progress;
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    if (std::size_t(info.image_width) * info.image_height > maxPixels) {
        std::snprintf(errors.message, sizeof errors.message, "%s",
                      pixelSize(info.image_width, info.image_height).c_str());
        errors.outcome = Decoded::TooLarge;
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

Decoded decodeJpeg(const std::vector<unsigned char>& bytes, std::size_t maxPixels,
                   hostio::RgbaImage& picture, std::string& reason) {
    ErrorManager errors{};
    errors.outcome = Decoded::Damaged;
    if (decode(bytes, maxPixels, picture, errors))
        return Decoded::Yes;
    picture = {};
    reason = errors.message;
    return errors.outcome;
}

} // namespace picture
