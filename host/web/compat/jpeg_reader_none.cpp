// The WebAssembly build has no libjpeg, and the other decoder is not safe on damaged JPEG
// files: JPEG pictures are refused here. The page decodes them with the browser's own decoder
// and imports the pixels (pelundo3_prepare_pixels).
#include "picture/jpeg_reader.h"

namespace picture {

Decoded decodeJpeg(const std::vector<unsigned char>&, std::size_t, hostio::RgbaImage&,
                   std::string& reason) {
    reason = "this build reads PNG, GIF and BMP pictures; JPEG ones only on the page";
    return Decoded::NotAPicture;
}

} // namespace picture
