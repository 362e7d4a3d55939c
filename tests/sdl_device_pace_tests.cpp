// Underruns told from when the sound device's callbacks come (host/sdl/device_pace.h).

// Built with the SDL front end only (PELUNDO3_HAVE_SDL).
#ifdef PELUNDO3_HAVE_SDL

#include "host/sdl/device_pace.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

namespace {

constexpr double rateHz = 48000;
constexpr std::size_t buffer = 96;
constexpr double bufferSeconds = buffer / rateHz;

// Callbacks at the given intervals (in buffers) after a first one at 0; the underruns counted.
int underrunsOf(const std::vector<double>& intervals) {
    hostio::DevicePace pace(rateHz, buffer);
    double now = 0;
    int dry = pace.callback(now, buffer) ? 1 : 0;
    for (double interval : intervals) {
        now += interval * bufferSeconds;
        dry += pace.callback(now, buffer) ? 1 : 0;
    }
    return dry;
}

std::vector<double> repeated(double interval, std::size_t count) {
    return std::vector<double>(count, interval);
}

TEST(DevicePace, CountsOnlyCallbacksLaterThanTheHandedAudioLastedByMoreThanABuffer) {
    struct Case {
        const char* what;
        std::vector<double> intervals;
        int underruns;
    };
    std::vector<Case> cases = {
        {"on time for a minute", repeated(1.0, 30000), 0},
        // A self-paced driver whose every sleep overruns a little: never dry, however long.
        {"2 % slow for a minute", repeated(1.02, 30000), 0},
        {"5 % slow for a minute", repeated(1.05, 30000), 0},
        {"a third fast", repeated(0.75, 30000), 0},
        {"one callback late by 0.9 buffer", {1, 1, 1.9, 0.1, 1, 1}, 0},
        {"one callback late by 1.2 buffers", {1, 1, 2.2, 1, 1}, 1},
        // Lateness adds up: each alone is within a buffer, together they are not.
        {"two callbacks late by 0.7 buffer each", {1, 1.7, 1.7, 1, 1}, 1},
        // Callbacks that came early hold at most one buffer against a later delay.
        {"early by three buffers, then late by 2.5", {0, 0, 0, 1, 1, 3.5, 1}, 1},
        {"early by one buffer, then late by 1.5", {0, 1, 1, 2.5, 1}, 0},
        // A device far too slow runs dry again and again.
        {"half as fast", repeated(2.0, 100), 50},
    };
    for (const Case& c : cases)
        EXPECT_EQ(underrunsOf(c.intervals), c.underruns) << c.what;
}

} // namespace

#endif // PELUNDO3_HAVE_SDL
