#pragma once
// The synthesis's integration of a pass, and the conversion of its levels to samples, a whole
// group of 8 to a vector, where the processor has AVX2: the same single-precision and integer
// operations as DcBlocker's group() and toSamples() lane by lane, in the same order, so the
// same levels and samples. The chain from group to group is the same one multiply and one add;
// what is wider is the work beside it (each group's own prefix scan, its levels, the dither and
// the rounding), which is what bounds the narrower form.

#include "audio/dc_blocker.h"

#include <cstddef>
#include <cstdint>

namespace audio {

// True when this processor runs the wide form.
bool wideIntegrationAvailable();

// Integrates the groups of deltas[0..count) (count a multiple of 8) after the blocker's level
// `level`, as the synthesis does: a group met with the level settled (below settledLevel) is
// exact silence from there on when it lies at or past deltasEnd, and starts from 0 when its
// deltas are all 0. Writes the levels before the silence to levels and returns how many there
// are; level becomes the level after the last group integrated (0 in silence). Only where
// wideIntegrationAvailable().
std::size_t integrateWide(const DcBlocker& filter, float& level, float settledLevel,
                          const float* deltas, std::size_t deltasEnd, float* levels,
                          std::size_t count);

// DcBlocker::toSamples() for every group of levels[0..count) (count a multiple of 8), a group
// to a vector. Only where wideIntegrationAvailable().
void samplesWide(const float* levels, std::int16_t* out, std::size_t count);

} // namespace audio
