// The WebAssembly build has no gdk-pixbuf: pictures the built-in decoders do not read are
// refused here. The page hands such files to the browser's own decoders instead.
#include "picture/pixbuf_reader.h"

namespace picture {

bool decodeWithPixbuf(const std::vector<unsigned char>&, std::size_t, hostio::RgbaImage&,
                      std::string& reason) {
    reason = "no other picture loaders in this build";
    return false;
}

} // namespace picture
