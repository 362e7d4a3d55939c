#pragma once
// Folder audio/: what it may include is in the table of docs/layout.md.
// The synthesis's last step: its levels (floats) made 16-bit samples. A sample is a function of
// its level alone, so a run of levels may be converted anywhere, in pieces of any size, on any
// thread, and gives the samples the synthesis renders.

#include <cstddef>
#include <cstdint>

namespace audio {

// Writes the samples of levels[0..count) to out: dithered by a hash of each level's own bits,
// limited to the 16-bit range, rounded to the nearest with ties to even; a level of exactly 0
// (either sign) is the sample 0 and a level that is not a number is 32767. wide lets a whole
// group of 8 go to one vector where the processor can; every form gives the same samples.
void levelsToSamples(const float* levels, std::int16_t* out, std::size_t count, bool wide = true);

} // namespace audio
