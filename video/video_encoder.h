#pragma once
// Folder video/: what it may include is in the table of docs/layout.md.
// One video file being encoded through the system's libavformat and libavcodec: pictures at
// frame times on a fixed grid (a frame only when the picture changes; each lasts until the
// next), 16-bit mono samples beside them, every byte written through the output file.

#include "video/video_format.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace hostio {
class OutputFile;
}

namespace video {

// A rectangle of frame pixels, top-left corner and size; empty when width or height is 0.
struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool empty() const { return width <= 0 || height <= 0; }
};

// The smallest rectangle holding both.
PixelRect unite(const PixelRect& a, const PixelRect& b);

struct EncoderSettings {
    Container container = Container::Mp4;
    int width = 0; // even, for the subsampled colour of yuv420p
    int height = 0;
    int framesPerSecond = 30;
    int sampleRateHz = 48000;
};

class Encoder {
  public:
    // Starts the file in out, which must be able to seek. Throws hostio::HostFailure with one
    // line when an encoder is missing or refuses the settings.
    Encoder(hostio::OutputFile& out, const EncoderSettings& settings);
    ~Encoder();
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;

    // The picture shown from frame index `frame` on (later than every frame given before):
    // width x height RGBA pixels (0xAABBGGRR), of which only those in `changed` may differ
    // from the picture given before (the first picture is taken whole).
    void writeFrame(const std::uint32_t* rgba, const PixelRect& changed, std::int64_t frame);
    // The next samples of the sound, from sample 0 of the video on.
    void writeSamples(const std::int16_t* samples, std::size_t count);
    // Ends the video: the last picture lasts until endSeconds (after the last frame's start),
    // every sample given is kept (the last audio frame padded with silence only where the codec
    // needs whole frames). False when the output was abandoned or the encoding failed (its one
    // warning given).
    bool finish(double endSeconds);

    // True once the output is abandoned or an encoder has failed: nothing more is encoded.
    bool failed() const;
    std::int64_t framesWritten() const;

    struct State; // the libraries' objects and the sound's thread (video_encoder.cpp)

  private:
    std::unique_ptr<State> state_;
};

} // namespace video
