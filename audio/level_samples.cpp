/*
 * Converts whole groups of levels by vector where possible, then the remainder singly with the
 * same per-level result.
 */
#include "audio/level_samples.h"

#include "audio/dc_blocker.h"
#include "audio/wide_integration.h"

namespace audio {

void levelsToSamples(const float* levels, std::int16_t* out, std::size_t count, bool wide) {
    constexpr std::size_t group = DcBlocker::groupSamples;
    // Rounds down to whole groups: a count of 21 gives 16, leaving 5.
    const std::size_t whole = count / group * group;
    if (wide && wideIntegrationAvailable()) {
        samplesWide(levels, out, whole);
    } else {
        for (std::size_t n = 0; n < whole; n += group)
            DcBlocker::toSamples(levels + n, out + n);
    }
    // toSamples() always reads and writes 8, which would overrun both buffers here.
    for (std::size_t n = whole; n < count; ++n)
        out[n] = DcBlocker::sampleOf(levels[n]);
}

} // namespace audio
