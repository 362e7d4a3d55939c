#pragma once
// Sound as the tests compare it: the reference rendering of speaker changes, the samples of a
// raw or WAV recording, where tones begin, and sample-exact or within-an-edge comparisons.

#include "platform/base/host.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace testing_support {

// What the synthesizer renders from these changes, sampleCount samples from machine time 0.
std::vector<std::int16_t> renderReference(const std::vector<platform::SpeakerEvent>& events,
                                          std::size_t sampleCount);
// 16-bit little-endian mono samples: a raw file (SDL's disk driver), or a WAV's "data" chunk.
std::vector<std::int16_t> readRawSamples(const std::filesystem::path& path);
std::vector<std::int16_t> readWavSamples(const std::filesystem::path& path);
// The start time of the tone whose first edge is at or after roughly seconds.
std::optional<double> onsetAfter(const std::vector<std::int16_t>& samples, double seconds);
int peakOf(const std::vector<std::int16_t>& samples);

// The recording equals the WAV sample for sample after the silent buffers (of bufferSamples)
// the device may write before the first one the clock counts, over as much as both hold.
::testing::AssertionResult sameSamplesAfterLeadingBuffers(const std::vector<std::int16_t>& recorded,
                                                          const std::vector<std::int16_t>& wav,
                                                          std::size_t bufferSamples);
// The recording matches the reference after a whole number of leading buffers, each sample
// within one sample period of where the reference has its edges.
::testing::AssertionResult soundsLike(const std::vector<std::int16_t>& recorded,
                                      const std::vector<std::int16_t>& reference,
                                      std::size_t bufferSamples);

} // namespace testing_support
