#include "sonify/playback_controls.h"

#include "driver/ending.h"
#include "platform/base/answer_parser.h"
#include "platform/base/errors.h"
#include "platform/base/numbers.h"

#include <cmath>

using platform::Extended;
using platform::storeSingle;
using platform::trapStep;

PlaybackControls playbackControls;
platform::Text lastKey;

void handlePlaybackKey() {
    platform::ReportLineScope section(8000);
    PlaybackControls& c = playbackControls;

    // Each case is a step of its own: once the trap is armed a failing one is skipped.
    trapStep([&] {
        if (lastKey == "-")
            storeSingle(c.durationFactor, std::fabs(Extended(c.durationFactor) - 0.125L));
    });
    trapStep([&] {
        if (lastKey == "+")
            storeSingle(c.durationFactor, Extended(c.durationFactor) + 0.125L);
    });
    trapStep([&] {
        if (lastKey == "*")
            storeSingle(c.durationFactor, 1);
    });
    // Text order compares bytes unsigned with a prefix first (std::string's order), so of the
    // key texts that can arrive exactly the ten digits pass; extended keys start with 0.
    trapStep([&] {
        if (lastKey >= "0" && lastKey <= "9")
            storeSingle(c.octave, platform::numericValue(lastKey));
    });
    trapStep([&] {
        if (lastKey == "/")
            runEnding();
    });
}
