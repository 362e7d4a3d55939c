#include "support/sound_comparison.h"

#include "audio/square_synth.h"
#include "support/process.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>

namespace testing_support {

namespace fs = std::filesystem;

namespace {

// Where the signal first rises from silence through half the wave's height at or after roughly
// seconds, between samples (an edge from the low half of a wave does not count).
std::optional<double> halfHeightCrossing(const std::vector<std::int16_t>& samples, double seconds) {
    constexpr double half = 5000;
    auto from = static_cast<std::size_t>(std::max(0.0, seconds * 48000 - 8));
    std::size_t to = std::min(samples.size(), from + 48000 / 5);
    for (std::size_t i = std::max<std::size_t>(from, 2); i < to; ++i) {
        if (samples[i - 1] < half && samples[i] >= half && samples[i - 2] > -half) {
            double fraction = (half - samples[i - 1]) / (samples[i] - samples[i - 1]);
            return (static_cast<double>(i - 1) + fraction) / 48000.0;
        }
    }
    return std::nullopt;
}

} // namespace

std::vector<std::int16_t> renderReference(const std::vector<platform::SpeakerEvent>& events,
                                          std::size_t sampleCount) {
    audio::SquareSynth synth;
    for (const platform::SpeakerEvent& event : events)
        synth.apply(event);
    std::vector<std::int16_t> samples(sampleCount);
    synth.render(samples.data(), sampleCount);
    return samples;
}

std::vector<std::int16_t> readRawSamples(const fs::path& path) {
    std::vector<unsigned char> bytes = readFileBytes(path);
    std::vector<std::int16_t> samples(bytes.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return samples;
}

// The samples of a 16-bit mono WAV file (its "data" chunk).
std::vector<std::int16_t> readWavSamples(const fs::path& path) {
    std::vector<unsigned char> bytes = readFileBytes(path);
    auto word = [&](std::size_t at) {
        return static_cast<std::uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
                                          bytes[at + 3] << 24);
    };
    std::vector<std::int16_t> samples;
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        std::uint32_t size = word(at + 4);
        if (std::string(bytes.begin() + at, bytes.begin() + at + 4) == "data") {
            std::size_t end = std::min(bytes.size(), at + 8 + size);
            for (std::size_t i = at + 8; i + 1 < end; i += 2)
                samples.push_back(static_cast<std::int16_t>(bytes[i] | bytes[i + 1] << 8));
            break;
        }
        at += 8 + size + (size & 1);
    }
    return samples;
}

// The start time of the tone whose first edge is at or after roughly seconds. The crossing
// lies a fixed distance from the tone's start, measured once on the synthesizer itself.
std::optional<double> onsetAfter(const std::vector<std::int16_t>& samples, double seconds) {
    static const double crossingDelaySeconds = [] {
        constexpr double start = 0.01;
        std::vector<std::int16_t> probe = renderReference({{start, 1000.0, false}}, 960);
        return halfHeightCrossing(probe, start).value_or(start) - start;
    }();
    std::optional<double> crossing = halfHeightCrossing(samples, seconds);
    if (!crossing)
        return std::nullopt;
    return *crossing - crossingDelaySeconds;
}

// The recording equals the WAV sample for sample after the silent buffers the device may write
// before the first one the clock counts, over as much as both hold (the recording stops with
// the device).
::testing::AssertionResult sameSamplesAfterLeadingBuffers(const std::vector<std::int16_t>& recorded,
                                                          const std::vector<std::int16_t>& wav,
                                                          std::size_t bufferSamples) {
    std::size_t bestLead = 0;
    std::size_t bestMatch = 0;
    for (std::size_t lead = 0; lead <= 16 * bufferSamples && lead < recorded.size();
         lead += bufferSamples) {
        std::size_t length = std::min(recorded.size() - lead, wav.size());
        auto differ = std::mismatch(wav.begin(), wav.begin() + static_cast<std::ptrdiff_t>(length),
                                    recorded.begin() + static_cast<std::ptrdiff_t>(lead));
        auto match = static_cast<std::size_t>(differ.first - wav.begin());
        if (match == length && length > wav.size() / 2)
            return ::testing::AssertionSuccess();
        if (match > bestMatch) {
            bestMatch = match;
            bestLead = lead;
        }
    }
    return ::testing::AssertionFailure()
           << "the device and the WAV part ways: at best, with " << bestLead
           << " leading samples, at sample " << bestMatch << " (" << bestMatch / 48000.0 << " s)";
}

int peakOf(const std::vector<std::int16_t>& samples) {
    int peak = 0;
    for (std::int16_t s : samples)
        peak = std::max(peak, std::abs(static_cast<int>(s)));
    return peak;
}

// The device may write a few silent buffers before the first one the clock counts (while it
// is still paused): the recording matches the reference after a whole number of buffers.
::testing::AssertionResult soundsLike(const std::vector<std::int16_t>& recorded,
                                      const std::vector<std::int16_t>& reference,
                                      std::size_t bufferSamples) {
    int peak = peakOf(reference);
    if (peak == 0)
        return ::testing::AssertionFailure() << "the reference is silent";
    // Edges may lie up to one sample period from where the reference has them.
    int tolerance = peak / 10;
    std::size_t bestLead = 0;
    std::size_t bestMismatch = 0;
    for (std::size_t lead = 0; lead <= 16 * bufferSamples; lead += bufferSamples) {
        if (lead >= recorded.size())
            break;
        std::size_t length = std::min(recorded.size() - lead, reference.size());
        std::size_t mismatch = length;
        for (std::size_t i = 0; i < length; ++i) {
            // Within one sample period: the reference's range over the neighbouring samples.
            int low = reference[i];
            int high = reference[i];
            if (i > 0) {
                low = std::min<int>(low, reference[i - 1]);
                high = std::max<int>(high, reference[i - 1]);
            }
            if (i + 1 < reference.size()) {
                low = std::min<int>(low, reference[i + 1]);
                high = std::max<int>(high, reference[i + 1]);
            }
            int value = recorded[lead + i];
            if (value < low - tolerance || value > high + tolerance) {
                mismatch = i;
                break;
            }
        }
        if (mismatch == length && length > reference.size() / 2)
            return ::testing::AssertionSuccess();
        if (mismatch > bestMismatch) {
            bestMismatch = mismatch;
            bestLead = lead;
        }
    }
    std::ostringstream closest;
    closest << "at best, with " << bestLead << " leading samples, sample " << bestMismatch << " ("
            << bestMismatch / 48000.0 << " s) is "
            << (bestLead + bestMismatch < recorded.size() ? recorded[bestLead + bestMismatch] : 0)
            << " for " << (bestMismatch < reference.size() ? reference[bestMismatch] : 0);
    return ::testing::AssertionFailure()
           << "the recording does not match the reference (" << closest.str() << ")";
}

} // namespace testing_support
