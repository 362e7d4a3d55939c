// The WebAssembly build has no gdk-pixbuf: pictures the built-in decoders do not read are
// refused here. The page hands such files to the browser's own decoders instead.
#include "picture/pixbuf_reader.h"

namespace picture {

Decoded decodeWithPixbuf(const std::vector<unsigned char>&, std::size_t, const DecodeBounds&,
                         hostio::RgbaImage&, std::string& reason) {
    reason = "this build reads PNG, GIF and BMP pictures";
    return Decoded::NotAPicture;
}

const char* picturesRead() {
    return "PNG, GIF, BMP";
}

} // namespace picture
