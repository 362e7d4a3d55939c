#pragma once
// What the speaker really played: the tone queue's changes, with a stop's cancellation
// applied, as tones with exact start and end times. Every music export is made from it.

#include "platform/base/host_types.h"

#include <vector>

namespace music {

// A square wave of frequencyHz (the frequency the timer really makes) from startSeconds to
// endSeconds of machine time.
struct PlayedTone {
    double startSeconds = 0;
    double endSeconds = 0;
    double frequencyHz = 0;
};

class Timeline {
  public:
    // Takes one speaker change, in the order the speaker made them: a change never takes
    // effect before the one taken before it, and one with cancelLater voids the changes taken
    // earlier for later times (as the synthesis treats them).
    void apply(const platform::SpeakerEvent& event);

    // The stretches before endSeconds in which the frequency was not 0, in order, none
    // overlapping, each longer than 0. A tone still sounding at endSeconds ends there.
    std::vector<PlayedTone> tones(double endSeconds) const;

  private:
    struct Change {
        double timeSeconds;
        double frequencyHz;
    };
    std::vector<Change> changes_;
};

} // namespace music
