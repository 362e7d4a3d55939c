#pragma once
// Running a decoder in a child process with limits on its processor time, its memory and its
// time on the clock, so that no picture can hang or exhaust the program that reads it. The
// child hands the pixels back through a pipe; the parent reads at most maxPixels of them.

#include "picture/decode_outcome.h"
#include "util/png_file.h"

#include <functional>
#include <string>

namespace picture {

using Decoder = std::function<Decoded(hostio::RgbaImage& picture, std::string& reason)>;

// decode's own result when the child finishes; TooMuchWork when it passes the processor time or
// the time on the clock ("more than N s"); DecoderFailed when it stops otherwise (the memory
// bound reached, or a fault). The reason is one line either way.
Decoded decodeInChild(const DecodeBounds& bounds, std::size_t maxPixels, const Decoder& decode,
                      hostio::RgbaImage& picture, std::string& reason);

} // namespace picture
