#pragma once
// Folder video/: what it may include is in the table of docs/layout.md.
// The --video output of any host: the screen as it was shown, frame for frame with the sound
// the speaker played, in one .mp4, .webm or .mkv file written through the output module.
//
// Frames lie on a grid of framesPerSecond; a frame is encoded only when the picture changes
// (so a piece costs about as many frames as it has tiles), at the grid slot of its change,
// showing the screen as it stood when the clock left that slot. A screen that must be seen (a
// key wait, the exit, each step of the ending's blink) gets a slot of its own, one slot late
// at most. The sound is the WAV's own synthesis, sample for sample.

#include "music/tile_track.h"
#include "platform/base/host.h"
#include "platform/display/display.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace video {

struct VideoOptions {
    std::optional<std::filesystem::path> path;
    int scale = 5;           // the frame is scale times 320x240 pixels
    bool tileFrame = false;  // the window's frame around the tile being played
    bool titleCard = false;  // a card with the picture's name before the piece
    std::string pictureName; // for the title card
    int framesPerSecond = 30;
};

// The frame's size for a scale (--video-scale), and the scales on offer.
constexpr int minimumScale = 2; // every pixel of the 640x400 text screen shown
constexpr int maximumScale = 8;
constexpr int frameWidth(int scale) {
    return 320 * scale;
}
constexpr int frameHeight(int scale) {
    return 240 * scale;
}
// Seconds the title card is shown before the piece.
constexpr int titleCardSeconds = 3;

class VideoRecorder {
  public:
    // Checks the name's extension and the system's encoders, opens the output (a bad path
    // fails here) and starts the file. Throws hostio::HostFailure with one line.
    explicit VideoRecorder(const VideoOptions& options);
    ~VideoRecorder(); // a video never finished is removed
    VideoRecorder(const VideoRecorder&) = delete;
    VideoRecorder& operator=(const VideoRecorder&) = delete;

    // The screen changed at machine time nowSeconds (the same display object every time).
    void screenChanged(const platform::Display& screen, double nowSeconds,
                       platform::FrameUrgency urgency);
    // A screen the user looks at while the program waits (a key wait, the exit): this exact
    // screen is a frame of the video.
    void screenShown(const platform::Display& screen, double nowSeconds);

    void speakerEvent(const platform::SpeakerEvent& event);
    void toneRequested(double timeSeconds, int frequencyHz, float durationTicks, int errorNumber);
    void tileBegins(double nowSeconds, const platform::TileInfo& tile);
    // The machine clock moved to nowSeconds.
    void advanceTo(double nowSeconds);

    // Ends the video with a piece that ends at endSeconds (the sound as long as the WAV's) and
    // puts it in place. False when it was abandoned (its one warning given).
    bool finish(double endSeconds);

    // The frames encoded, once finished.
    std::int64_t framesEncoded() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// Throws hostio::HostFailure with one line when the video named cannot be written by this
// system (an unknown extension, an encoder missing), before anything is opened.
void checkVideoName(const std::filesystem::path& path);

} // namespace video
