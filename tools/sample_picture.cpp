/*
 * Fills a picture of the header's fixed size with one pixel value, 0xFF000000, throughout.
 */
#include "tools/sample_picture.h"

namespace tools {

hostio::RgbaImage drawSamplePicture() {
    hostio::RgbaImage picture{samplePictureWidth, samplePictureHeight, {}};
    picture.pixels.assign(std::size_t(samplePictureWidth) * samplePictureHeight, 0xFF000000u);
    return picture;
}

} // namespace tools
