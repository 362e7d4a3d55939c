#pragma once
// Records what the speaker plays into a WAV file (48 kHz, 16-bit mono), through the same
// band-limited synthesis that feeds the sound device.

#include "platform/base/host.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace hostio {

class WavRecorder {
  public:
    WavRecorder();
    // Opens a temporary file beside path; false with a reason on failure.
    bool open(const std::filesystem::path& path, std::string& error);
    ~WavRecorder(); // an unfinished recording is removed

    // Takes one speaker change (in the order the speaker made them).
    void apply(const platform::SpeakerEvent& event);
    // Renders and writes everything up to machine time t (never earlier changes later).
    void advanceTo(double timeSeconds);
    // Renders and writes exactly the first totalSamples samples, without keeping any back: for
    // a caller that replays another synthesis's changes and knows none comes for them later.
    void renderToSample(std::uint64_t totalSamples);
    // Renders up to endSeconds, closes the file and moves it into place. False with a reason.
    bool finish(double endSeconds, std::string& error);

  private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace hostio
