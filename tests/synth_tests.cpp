// The band-limited square-wave synthesis and the WAV recording built on it.

#include "audio/level_samples.h"
#include "audio/square_synth.h"
#include "host/common/wav_recorder.h"
#include "host/headless/headless_host.h"
#include "platform/machine/machine.h"
#include "platform/speaker/speaker.h"
#include "support/attached_machine.h"
#include "support/process.h"
#include "support/sound_comparison.h"
#include "support/tone_log_replay.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <iostream>
#include <numbers>
#include <vector>

namespace {

using audio::SquareSynth;
using platform::SpeakerEvent;

constexpr double sampleRateHz = SquareSynth::defaultSampleRateHz;

std::vector<std::int16_t> renderSamples(SquareSynth& synth, std::size_t count) {
    std::vector<std::int16_t> samples(count);
    synth.render(samples.data(), count);
    return samples;
}

// In-place radix-2 FFT; the size is a power of two.
void fft(std::vector<std::complex<double>>& data) {
    const std::size_t size = data.size();
    for (std::size_t i = 1, j = 0; i < size; ++i) {
        std::size_t bit = size >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(data[i], data[j]);
    }
    for (std::size_t length = 2; length <= size; length <<= 1) {
        std::complex<double> unit = std::polar(1.0, -2.0 * std::numbers::pi / length);
        for (std::size_t start = 0; start < size; start += length) {
            std::complex<double> twiddle = 1.0;
            for (std::size_t k = 0; k < length / 2; ++k) {
                std::complex<double> odd = data[start + k + length / 2] * twiddle;
                data[start + k + length / 2] = data[start + k] - odd;
                data[start + k] += odd;
                twiddle *= unit;
            }
        }
    }
}

double besselI0(double x) {
    double sum = 1, term = 1;
    for (int k = 1; k < 200 && term > sum * 1e-18; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}

// Magnitude spectrum in dB through a Kaiser window whose sidelobes lie far below -140 dB.
std::vector<double> spectrumDb(const std::vector<std::int16_t>& samples) {
    constexpr double beta = 18.0;
    const std::size_t size = samples.size();
    static std::vector<double> window;
    if (window.size() != size) {
        window.resize(size);
        for (std::size_t i = 0; i < size; ++i) {
            double r = 2.0 * static_cast<double>(i) / static_cast<double>(size - 1) - 1.0;
            window[i] = besselI0(beta * std::sqrt(1.0 - r * r)) / besselI0(beta);
        }
    }
    std::vector<std::complex<double>> data(size);
    for (std::size_t i = 0; i < size; ++i)
        data[i] = samples[i] * window[i];
    fft(data);
    std::vector<double> decibels(size / 2);
    for (std::size_t k = 0; k < size / 2; ++k)
        decibels[k] = 20.0 * std::log10(std::abs(data[k]) + 1e-12);
    return decibels;
}

// The bin of the fundamental's peak: the loudest within 3 bins of toneHz.
std::size_t peakBinOf(const std::vector<double>& decibels, double binHz, double toneHz) {
    auto peakBin = static_cast<std::size_t>(std::lround(toneHz / binHz));
    for (std::size_t k = peakBin - 3; k <= peakBin + 3; ++k)
        if (decibels[k] > decibels[peakBin])
            peakBin = k;
    return peakBin;
}

// The loudest bin up to 20 kHz that lies more than 8 bins from every harmonic of toneHz (and
// from 0 Hz): the worst alias product, in dB against the fundamental, and its frequency.
std::pair<double, double> worstAliasDb(const std::vector<double>& decibels, double binHz,
                                       double toneHz) {
    const double fundamentalDb = decibels[peakBinOf(decibels, binHz, toneHz)];
    const double guardHz = 8 * binHz;
    double worstDb = -400, worstHz = 0;
    for (std::size_t k = 1; k * binHz <= 20000.0; ++k) {
        double hz = k * binHz;
        double harmonic = std::round(hz / toneHz) * toneHz;
        if (std::fabs(hz - harmonic) <= guardHz)
            continue;
        if (decibels[k] - fundamentalDb > worstDb) {
            worstDb = decibels[k] - fundamentalDb;
            worstHz = hz;
        }
    }
    return {worstDb, worstHz};
}

// A clean square wave of toneHz: its peak at the right frequency, the third harmonic a third of
// the fundamental, and every alias product below -80 dB of the fundamental up to 20 kHz.
void expectCleanSquareWave(const std::vector<std::int16_t>& samples, double toneHz) {
    const std::size_t size = samples.size();
    std::vector<double> decibels = spectrumDb(samples);

    const double binHz = sampleRateHz / size;
    std::size_t peakBin = peakBinOf(decibels, binHz, toneHz);
    // Parabolic interpolation of the log magnitude around the peak.
    double left = decibels[peakBin - 1], centre = decibels[peakBin], right = decibels[peakBin + 1];
    double offset = 0.5 * (left - right) / (left - 2 * centre + right);
    EXPECT_NEAR((static_cast<double>(peakBin) + offset) * binHz, toneHz, 0.03);

    // A square wave: the third harmonic a third of the fundamental (-9.54 dB).
    auto levelNear = [&](double hz) {
        auto bin = static_cast<std::size_t>(std::lround(hz / binHz));
        return *std::max_element(decibels.begin() + static_cast<std::ptrdiff_t>(bin - 3),
                                 decibels.begin() + static_cast<std::ptrdiff_t>(bin + 4));
    };
    EXPECT_NEAR(levelNear(3 * toneHz) - centre, -9.54, 0.2);

    // Everything away from the harmonics is an alias product.
    auto [worstDb, worstHz] = worstAliasDb(decibels, binHz, toneHz);
    EXPECT_LT(worstDb, -80.0) << "at " << worstHz << " Hz";
}

TEST(SquareSynth, TimerSquareWaveAt440HzHasNoAliasAbove80DbBelowItsFundamental) {
    // 1193180 / 2711: the timer's nearest to 440 Hz.
    const double toneHz = platform::soundingFrequencyHz(440);
    ASSERT_NEAR(toneHz, 440.1254, 1e-4);
    SquareSynth synth;
    synth.apply(SpeakerEvent{0.0, toneHz});
    renderSamples(synth, 48000); // the DC blocker settles
    expectCleanSquareWave(renderSamples(synth, 65536), toneHz);
}

// The index of the first and one past the last sample at least half the wave's level.
std::pair<std::size_t, std::size_t> soundingSpan(const std::vector<std::int16_t>& samples) {
    auto loud = [](std::int16_t s) { return std::abs(s) >= 5500; };
    auto first = std::find_if(samples.begin(), samples.end(), loud);
    auto last = std::find_if(samples.rbegin(), samples.rend(), loud);
    return {static_cast<std::size_t>(first - samples.begin()),
            static_cast<std::size_t>(samples.rend() - last)};
}

TEST(SquareSynth, ToneStartsAndEndsWithinOneSampleOfItsTimes) {
    struct Case {
        int frequencyHz;
        double startSeconds;
        float durationTicks;
    };
    for (Case c : {Case{100, 0.0, 2}, Case{262, 0.1, 8.25}, Case{523, 0.0123456, 0.75},
                   Case{4000, 0.5, 3}}) {
        SCOPED_TRACE(c.frequencyHz);
        double endSeconds = c.startSeconds + platform::toneLengthSeconds(c.durationTicks);
        SquareSynth synth;
        synth.apply(SpeakerEvent{c.startSeconds, platform::soundingFrequencyHz(c.frequencyHz)});
        synth.apply(SpeakerEvent{endSeconds, 0});
        auto [first, end] = soundingSpan(renderSamples(synth, 48000));
        EXPECT_NEAR(static_cast<double>(first), c.startSeconds * sampleRateHz, 1.0);
        EXPECT_NEAR(static_cast<double>(end), endSeconds * sampleRateHz, 1.0);
    }
}

TEST(SquareSynth, WavesAboveHearingAndFrequencyZeroAreSilent) {
    for (int frequencyHz : {32767, 25000, 0}) {
        SCOPED_TRACE(frequencyHz);
        SquareSynth synth;
        synth.apply(SpeakerEvent{0.01, platform::soundingFrequencyHz(frequencyHz)});
        synth.apply(SpeakerEvent{0.5, 0});
        std::vector<std::int16_t> samples = renderSamples(synth, 30000);
        EXPECT_TRUE(std::all_of(samples.begin(), samples.end(), [](auto s) { return s == 0; }));
    }
}

TEST(SquareSynth, RenderingInPiecesGivesTheSameSamples) {
    const std::vector<SpeakerEvent> events = {{0.0, 440.1}, {0.05, 0},    {0.05, 2000},
                                              {0.2, 0},     {0.25, 37.0}, {0.4, 0, true}};
    SquareSynth whole;
    SquareSynth pieces;
    for (const SpeakerEvent& event : events) {
        whole.apply(event);
        pieces.apply(event);
    }
    std::vector<std::int16_t> expected = renderSamples(whole, 40000);
    std::vector<std::int16_t> actual;
    for (std::size_t size : {1u, 21u, 22u, 23u, 4095u, 4096u, 4097u, 9999u}) {
        std::vector<std::int16_t> piece = renderSamples(pieces, size);
        actual.insert(actual.end(), piece.begin(), piece.end());
    }
    actual.resize(std::min(actual.size(), expected.size()));
    EXPECT_EQ(pieces.renderedSamples(), 1u + 21 + 22 + 23 + 4095 + 4096 + 4097 + 9999);
    EXPECT_EQ(actual,
              std::vector<std::int16_t>(
                  expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(actual.size())));
}

TEST(SquareSynth, StopVoidsLaterChangesAndLateChangesTakeEffectAtOnce) {
    SquareSynth synth;
    synth.apply(SpeakerEvent{0.0, 440});
    synth.apply(SpeakerEvent{0.5, 0});
    synth.apply(SpeakerEvent{0.5, 880});
    synth.apply(SpeakerEvent{1.0, 0});
    renderSamples(synth, 4800);
    synth.apply(SpeakerEvent{0.1, 0, true}); // the tone at 0.5 s is dropped
    std::vector<std::int16_t> after = renderSamples(synth, 48000);
    auto [first, end] = soundingSpan(after);
    EXPECT_LE(first, 1u);
    EXPECT_LE(end, 60u); // the stop for 0.1 s, already rendered, holds from the next samples

    renderSamples(synth, 1000);
    std::uint64_t now = synth.renderedSamples();
    synth.apply(SpeakerEvent{0.2, 440}); // long past
    std::vector<std::int16_t> late = renderSamples(synth, 1000);
    EXPECT_LE(soundingSpan(late).first, 30u) << "rendered up to " << now;
}

TEST(SquareSynth, LowAndHighTonesLeaveHeadroom) {
    for (int frequencyHz : {37, 100, 1000, 9000, 19000}) {
        SCOPED_TRACE(frequencyHz);
        SquareSynth synth;
        // Short tones in a row: the wave restarts at every boundary.
        for (int i = 0; i < 20; ++i) {
            synth.apply(SpeakerEvent{i * 0.031, platform::soundingFrequencyHz(frequencyHz)});
            synth.apply(SpeakerEvent{(i + 1) * 0.031, 0});
        }
        std::vector<std::int16_t> samples = renderSamples(synth, 48000);
        auto [low, high] = std::minmax_element(samples.begin(), samples.end());
        EXPECT_LT(std::max(-*low, static_cast<int>(*high)), 30000);
        EXPECT_GT(*high, 8000);
    }
}

TEST(SquareSynth, TheWideAndTheNarrowIntegrationGiveTheSameSamplesSplitAnyWay) {
    // Tones low and high, a stop and the tone after it at once, a silence long enough for the
    // blocker to settle (to exact zeros), a tone above hearing, a cancellation of changes
    // already taken, and a second batch of changes taken while the rendering is under way,
    // for a time partly rendered already.
    const std::vector<SpeakerEvent> first = {
        {0.0, 440.1},  {0.7, 0}, {0.7, 2000},    {1.3, 0},     {1.3, 37.0}, {2.1, 0},
        {4.6, 1047.6}, {5.2, 0}, {5.2, 25000},   {5.5, 0},     {5.5, 9000}, {5.9, 0},
        {6.0, 262},    {7.5, 0}, {6.9, 0, true}, {7.2, 523.3}, {8.0, 0}};
    const std::vector<SpeakerEvent> second = {{8.4, 311}, {9.6, 0}, {9.0, 0, true}};
    const std::size_t total = 10 * 48000 + 123;
    const std::size_t secondAt = 8 * 48000 + 77; // rendered when the second batch is taken

    // With conversions given, the synthesis renders levels in its pieces and they become
    // samples afterwards, in pieces of those sizes.
    auto render = [&](bool wide, std::vector<std::size_t> pieces,
                      std::vector<std::size_t> conversions = {}) {
        SquareSynth synth;
        synth.setWideVectors(wide);
        for (const SpeakerEvent& event : first)
            synth.apply(event);
        std::vector<std::int16_t> samples(total);
        std::vector<float> levels(conversions.empty() ? 0 : total);
        std::size_t done = 0;
        for (std::size_t i = 0; done < total; ++i) {
            std::size_t limit = done < secondAt ? secondAt : total;
            std::size_t count = std::min(pieces[i % pieces.size()], limit - done);
            if (conversions.empty())
                synth.render(samples.data() + done, count);
            else
                synth.renderLevels(levels.data() + done, count);
            done += count;
            if (done == secondAt)
                for (const SpeakerEvent& event : second)
                    synth.apply(event);
        }
        for (std::size_t from = 0, i = 0; from < levels.size(); ++i) {
            std::size_t count = std::min(conversions[i % conversions.size()], total - from);
            audio::levelsToSamples(levels.data() + from, samples.data() + from, count, wide);
            from += count;
        }
        return samples;
    };

    const std::vector<std::int16_t> expected = render(false, {4096});
    auto [low, high] = std::minmax_element(expected.begin(), expected.end());
    ASSERT_GT(*high, 8000);
    ASSERT_LT(*low, -8000);
    // The settled silence between 2.1 s and 4.6 s ends in exact zeros.
    ASSERT_TRUE(std::all_of(expected.begin() + 3 * 48000, expected.begin() + 4 * 48000,
                            [](std::int16_t s) { return s == 0; }));

    struct Case {
        bool wide;
        std::vector<std::size_t> pieces;
        std::vector<std::size_t> conversions;
    };
    for (const Case& c : {Case{false, {1, 21, 4097, 9999}, {}}, Case{true, {4096}, {}},
                          Case{true, {1, 21, 4097, 9999}, {}}, Case{true, {65536, 3, 100001}, {}},
                          Case{false, {4096}, {65536}}, Case{false, {7, 65536, 9}, {1, 17, 4096}},
                          Case{true, {65536}, {65536}}, Case{true, {1, 21, 4097}, {5, 65539}},
                          Case{true, {100001, 3}, {8, 1, 16, 15}}}) {
        SCOPED_TRACE(testing::Message()
                     << (c.wide ? "wide" : "narrow") << ", pieces of " << c.pieces[0] << ", "
                     << (c.conversions.empty() ? "as samples" : "as levels"));
        EXPECT_TRUE(render(c.wide, c.pieces, c.conversions) == expected);
    }
}

// The WAV recorder writes exactly what the synthesis renders.

struct WavContents {
    SF_INFO info{};
    std::vector<std::int16_t> samples;
};

WavContents readWav(const std::filesystem::path& path) {
    WavContents contents;
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &contents.info);
    if (!file)
        return contents;
    contents.samples.resize(static_cast<std::size_t>(contents.info.frames));
    sf_read_short(file, contents.samples.data(), contents.info.frames);
    sf_close(file);
    return contents;
}

std::size_t filesIn(const std::filesystem::path& directory) {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(directory),
                                                  std::filesystem::directory_iterator()));
}

TEST(WavRecorder, WritesAPlainWavOfTheSynthesisedSamples) {
    testing_support::ScratchDirectory scratch;
    const std::vector<SpeakerEvent> events = {{0.0, 262}, {0.3, 0}, {0.3, 440}, {0.7, 0}};
    hostio::WavRecorder recorder;
    std::string error;
    ASSERT_TRUE(recorder.open(scratch / "music.wav", error)) << error;
    // As the headless host drives it: each change announced at or after the clock.
    recorder.apply(events[0]);
    recorder.apply(events[1]);
    recorder.advanceTo(0.29);
    recorder.apply(events[2]);
    recorder.apply(events[3]);
    recorder.advanceTo(0.69);
    ASSERT_TRUE(recorder.finish(0.7, error)) << error;

    SquareSynth synth;
    for (const SpeakerEvent& event : events)
        synth.apply(event);
    WavContents wav = readWav(scratch / "music.wav");
    EXPECT_EQ(wav.info.samplerate, 48000);
    EXPECT_EQ(wav.info.channels, 1);
    EXPECT_EQ(wav.info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    EXPECT_EQ(wav.samples.size(), 33600u + 26u); // 0.7 s and the last edge's reach
    EXPECT_EQ(wav.samples, renderSamples(synth, wav.samples.size()));
    std::vector<unsigned char> bytes = testing_support::readFileBytes(scratch / "music.wav");
    ASSERT_GE(bytes.size(), 12u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
    EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 12), "WAVE");
    // The plain PCM format chunk (format tag 1), which every WAV reader knows.
    auto fmt = std::search(bytes.begin(), bytes.end(), std::begin("fmt "), std::end("fmt ") - 1);
    ASSERT_NE(fmt, bytes.end());
    EXPECT_EQ(std::vector<unsigned char>(fmt + 4, fmt + 10),
              (std::vector<unsigned char>{16, 0, 0, 0, 1, 0}));
    EXPECT_EQ(filesIn(scratch.path()), 1u);
}

TEST(WavRecorder, LeavesNoFileUnlessFinished) {
    testing_support::ScratchDirectory scratch;
    std::string error;
    {
        hostio::WavRecorder recorder;
        ASSERT_TRUE(recorder.open(scratch / "music.wav", error)) << error;
        recorder.apply(SpeakerEvent{0.0, 440});
        recorder.advanceTo(1.0);
        EXPECT_EQ(filesIn(scratch.path()), 1u); // the temporary file
    }
    EXPECT_EQ(filesIn(scratch.path()), 0u);

    hostio::WavRecorder nowhere;
    EXPECT_FALSE(nowhere.open(scratch / "missing" / "music.wav", error));
    EXPECT_NE(error.find("missing"), std::string::npos) << error;
}

TEST(HeadlessSpeaker, TheWavFileHoldsA440HzToneAsClean) {
    testing_support::ScratchDirectory scratch;
    hostio::HeadlessOutputs outputs;
    outputs.wavPath = scratch / "tone.wav";
    hostio::HeadlessHost host({}, outputs);
    {
        testing_support::AttachedMachine attached(host);
        platform::playTone(440, 50); // 2.83 s
        host.finish();
    }
    WavContents wav = readWav(scratch / "tone.wav");
    ASSERT_GT(wav.samples.size(), 48000u + 65536u);
    expectCleanSquareWave({wav.samples.begin() + 48000, wav.samples.begin() + 48000 + 65536},
                          platform::soundingFrequencyHz(440));
}

// A stop while a tone sounds and a queued one waits, then at once a new tone: the WAV holds
// exactly what the timeline says (the first tone to the stop's time, the new tone from the
// same time on), sample for sample as the synthesis renders that timeline when it is given
// in advance. The stop falls between samples, where a late stop would show at once.
TEST(HeadlessSpeaker, AStopAndTheToneAfterItKeepTheirExactTimesInTheWav) {
    for (float firstTicks : {20.0f, 20.25f, 21.5f, 33.125f}) {
        SCOPED_TRACE(firstTicks);
        testing_support::ScratchDirectory scratch;
        hostio::HeadlessOutputs outputs;
        outputs.wavPath = scratch / "stop.wav";
        hostio::HeadlessHost host({}, outputs);
        double stopSeconds = 0;
        double endSeconds = 0;
        {
            testing_support::AttachedMachine attached(host);
            platform::playTone(440, firstTicks);
            platform::playTone(330, 3); // waits until the first has all but ended, then queues
            stopSeconds = host.clockSeconds();
            platform::playTone(0, 0);
            platform::playTone(600, 2); // starts at once, at the stop's time
            endSeconds = platform::speaker().queueEndSeconds();
            host.finish();
        }

        double stopSample = stopSeconds * sampleRateHz;
        ASSERT_GT(stopSample - std::floor(stopSample), 0.01); // between two samples
        SquareSynth timeline;
        timeline.apply(SpeakerEvent{0.0, platform::soundingFrequencyHz(440)});
        timeline.apply(SpeakerEvent{stopSeconds, 0});
        timeline.apply(SpeakerEvent{stopSeconds, platform::soundingFrequencyHz(600)});
        timeline.apply(SpeakerEvent{endSeconds, 0});
        WavContents wav = readWav(scratch / "stop.wav");
        ASSERT_FALSE(wav.samples.empty());
        std::vector<std::int16_t> expected = renderSamples(timeline, wav.samples.size());
        auto [recorded, reference] =
            std::mismatch(wav.samples.begin(), wav.samples.end(), expected.begin());
        EXPECT_TRUE(recorded == wav.samples.end())
            << "first differing sample " << (recorded - wav.samples.begin()) << ", stop at "
            << stopSample;
    }
}

} // namespace

namespace {

// What a HeaderKeepingSink keeps: the first 64 KiB of the file (where every header lives) and
// its length; it outlives the recorder that owns the sink.
struct KeptFile {
    std::vector<unsigned char> head = std::vector<unsigned char>(65536);
    std::int64_t size = 0;
    bool committed = false;
};

// A store that behaves as a file of any length but discards all but its head, so that a
// recording past 4 GiB needs no disk.
class HeaderKeepingSink : public hostio::RecordingSink {
  public:
    explicit HeaderKeepingSink(KeptFile& file)
        : head(file.head), size(file.size), committed(file.committed) {}
    std::vector<unsigned char>& head;
    std::int64_t& size;
    bool& committed;
    std::int64_t position = 0;

    std::int64_t length() override { return size; }
    std::int64_t seek(std::int64_t offset, int whence) override {
        position = (whence == SEEK_SET ? 0 : whence == SEEK_CUR ? position : size) + offset;
        return position;
    }
    std::int64_t read(void* bytes, std::int64_t count) override {
        auto* out = static_cast<unsigned char*>(bytes);
        std::int64_t n = std::max<std::int64_t>(0, std::min(count, size - position));
        for (std::int64_t i = 0; i < n; ++i, ++position)
            out[i] = position < std::int64_t(head.size()) ? head[std::size_t(position)] : 0;
        return n;
    }
    std::int64_t write(const void* bytes, std::int64_t count) override {
        auto* in = static_cast<const unsigned char*>(bytes);
        for (std::int64_t i = 0; i < count && position + i < std::int64_t(head.size()); ++i)
            head[std::size_t(position + i)] = in[i];
        position += count;
        size = std::max(size, position);
        return count;
    }
    std::int64_t tell() override { return position; }
    bool seekable() const override { return true; }
    bool abandoned() const override { return false; }
    void fail(int) override { ADD_FAILURE() << "the recording failed"; }
    bool commit() override { return committed = true; }
    void discard() override {}
    int patchableFd() const override { return -1; }
};

std::uint64_t littleEndian(const std::vector<unsigned char>& bytes, std::size_t at, int count) {
    std::uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = value << 8 | bytes[at + std::size_t(i)];
    return value;
}

} // namespace

// Past 4 GiB a WAV's 32-bit sizes cannot hold the length: the recording becomes RF64, whose
// ds64 chunk holds the 64-bit sizes, so that the file stays readable at any length.
TEST(WavRecorder, ARecordingPastFourGibibytesIsAnRf64File) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "12 hours of synthesis take minutes in the sanitizer build; the release "
                    "build checks the file format";
#endif
    KeptFile file;
    auto sink = std::make_unique<HeaderKeepingSink>(file);
    hostio::WavRecorder recorder;
    std::string error;
    ASSERT_TRUE(recorder.open(std::move(sink), hostio::AudioFormat::Wav, error)) << error;
    recorder.apply({0.0, 440});
    const double endSeconds = 44'800; // 4,300,800,000 bytes of samples
    std::string finishError;
    ASSERT_TRUE(recorder.finish(endSeconds, finishError)) << finishError;
    ASSERT_TRUE(file.committed);

    const std::vector<unsigned char>& h = file.head;
    EXPECT_EQ(std::string(h.begin(), h.begin() + 4), "RF64");
    EXPECT_EQ(std::string(h.begin() + 8, h.begin() + 16), "WAVEds64");
    const std::uint64_t riffSize = littleEndian(h, 20, 8);
    const std::uint64_t dataSize = littleEndian(h, 28, 8);
    const std::uint64_t frames = littleEndian(h, 36, 8);
    const std::uint64_t samples =
        static_cast<std::uint64_t>(hostio::WavRecorder::recordedSeconds(endSeconds) * 48000 + 0.5);
    EXPECT_EQ(dataSize, samples * 2);
    EXPECT_EQ(frames, samples);
    EXPECT_EQ(riffSize + 8, static_cast<std::uint64_t>(file.size));
    EXPECT_GT(dataSize, std::uint64_t{1} << 32);
    // The data chunk, whose 32-bit size says "see ds64", ends the file.
    auto data = std::search(h.begin(), h.end(), std::begin("data"), std::end("data") - 1);
    ASSERT_NE(data, h.end());
    const auto dataAt = static_cast<std::size_t>(data - h.begin());
    EXPECT_EQ(littleEndian(h, dataAt + 4, 4), 0xFFFFFFFFu);
    EXPECT_EQ(dataAt + 8 + dataSize, static_cast<std::uint64_t>(file.size));
}

// What a FillingSink found, kept past the recorder that owns the sink.
struct FillUp {
    bool full = false;
    int sampleWritesAfterwards = 0;
};

// A store that fills up: past capacity bytes it fails, as a full disk does, and takes nothing
// more. It counts the writes of samples that still reach it afterwards.
class FillingSink : public HeaderKeepingSink {
  public:
    FillingSink(KeptFile& file, FillUp& fillUp, std::int64_t capacity)
        : HeaderKeepingSink(file), fillUp(fillUp), capacity(capacity) {}
    FillUp& fillUp;
    std::int64_t capacity;

    std::int64_t write(const void* bytes, std::int64_t count) override {
        if (fillUp.full && count > 1024) // not a header's rewrite
            ++fillUp.sampleWritesAfterwards;
        if (fillUp.full || position + count > capacity) {
            fillUp.full = true;
            return 0;
        }
        return HeaderKeepingSink::write(bytes, count);
    }
    bool abandoned() const override { return fillUp.full; }
    void fail(int) override { fillUp.full = true; }
    bool commit() override { return !fillUp.full && HeaderKeepingSink::commit(); }
};

// A disk that fills up early in a 12-hour recording: the recording is abandoned there, no
// samples reach the disk afterwards, both stages stop, and the finish leaves the run to tell
// of it.
TEST(WavRecorder, ARecordingWhoseDiskFillsUpIsAbandonedThereAndWritesNothingMore) {
    KeptFile file;
    FillUp fillUp;
    hostio::WavRecorder recorder;
    std::string error;
    ASSERT_TRUE(recorder.open(std::make_unique<FillingSink>(file, fillUp, std::int64_t{8} << 20),
                              hostio::AudioFormat::Wav, error))
        << error;
    recorder.apply({0.0, 440});
    recorder.apply({100.0, 0});
    recorder.apply({100.0, 880});
    recorder.advanceTo(30'000);
    ASSERT_TRUE(recorder.finish(44'800, error)) << error;
    EXPECT_TRUE(fillUp.full);
    EXPECT_FALSE(file.committed);
    EXPECT_EQ(fillUp.sampleWritesAfterwards, 0);
    EXPECT_LE(file.size, std::int64_t{8} << 20);
}

// The loudest alias product of a square wave of toneHz up to 20 kHz, in dB against the
// fundamental, and its frequency: each odd harmonic above half the sample rate (up to 240 kHz)
// folds to |k x toneHz - m x 48 kHz|; the level is the loudest bin within 2 of that frequency,
// where it lies more than 8 bins from every harmonic (and from 0 Hz).
std::pair<double, double> worstFoldedHarmonicDb(const std::vector<double>& decibels, double binHz,
                                                double toneHz) {
    const double fundamentalDb = decibels[peakBinOf(decibels, binHz, toneHz)];
    double worstDb = -400, worstHz = 0;
    for (int k = 1; k * toneHz <= 240000.0; k += 2) {
        double harmonicHz = k * toneHz;
        if (harmonicHz <= sampleRateHz / 2)
            continue;
        double folded =
            std::fabs(harmonicHz - std::round(harmonicHz / sampleRateHz) * sampleRateHz);
        double nearestHarmonic = std::round(folded / toneHz) * toneHz;
        if (folded > 20000.0 || std::fabs(folded - nearestHarmonic) <= 8 * binHz)
            continue;
        auto bin = static_cast<std::size_t>(std::lround(folded / binHz));
        for (std::size_t b = bin - 2; b <= bin + 2; ++b)
            if (decibels[b] - fundamentalDb > worstDb) {
                worstDb = decibels[b] - fundamentalDb;
                worstHz = static_cast<double>(b) * binHz;
            }
    }
    return {worstDb, worstHz};
}

// Whole runs played headless as a user plays them, each with its WAV and tone log: the worst
// alias product of every steady tone (0.3 s or longer, its fundamental below 20 kHz), measured
// from the WAV: the spectrum of the tone's samples averaged over windows of 8192.
TEST(HeadlessSpeaker, EverySteadyToneOfWholeRunsHasNoAliasAbove110DbBelowItsFundamental) {
    // Pictures of two kinds: 800 bytes of noise (about 30 minutes of music, every pitch) and
    // rings round two centres with a band of stripes (smooth areas and edges).
    auto noise = [] {
        std::vector<unsigned char> image = {0xFD, 0x00, 0xA0, 0x00, 0x00, 0x20, 0x03};
        std::uint32_t seed = 1;
        for (int i = 0; i < 800; ++i)
            image.push_back(
                static_cast<unsigned char>((seed = seed * 1664525u + 1013904223u) >> 24));
        return image;
    };
    auto rings = [] {
        std::vector<unsigned char> image = {0xFD, 0x00, 0xA0, 0x00, 0x00, 0x00, 0xFA};
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) {
                int a = (x - 100) * (x - 100) + (y - 80) * (y - 80);
                int b = (x - 230) * (x - 230) + (y - 130) * (y - 130);
                image.push_back(static_cast<unsigned char>(y > 170 ? 32 + (x / 4) % 8
                                                                   : std::min(a, b) / 300 % 16));
            }
        return image;
    };
    constexpr std::size_t windowSamples = 8192;
    const double binHz = sampleRateHz / windowSamples;
    double worstDb = -400;
    std::string worstTone;
    std::size_t steadyTones = 0;
    for (const auto& picture : {noise(), rings()}) {
        testing_support::ScratchDirectory dir;
        testing_support::writeFileBytes(dir / "PELUNDO3.BSV", picture);
        const std::string d = dir.path().string();
        auto run = testing_support::runPelundo3(
            {"--keys", "-", "--dir", d, "--wav", d + "/run.wav", "--tones", d + "/tones.txt"},
            "13{Enter}{Enter}{Enter}0{Enter}A{Enter}S{Enter}L{Enter}R{Enter}R{Enter}S{Enter}"
            "{Enter}{Enter}{Enter}{Enter}{Enter}");
        ASSERT_EQ(run.exitStatus, 0) << run.standardError;
        const std::vector<std::int16_t> samples = testing_support::readWavSamples(dir / "run.wav");
        const auto tones = testing_support::replayToneLog(
            testing_support::readFileText(dir / "tones.txt"), samples.size() / sampleRateHz);
        for (const music::PlayedTone& tone : tones) {
            if (tone.endSeconds - tone.startSeconds < 0.3 || tone.frequencyHz >= 20000)
                continue;
            // Welch's average over windows overlapping by half, 10 ms clear of either end:
            // the noise's peaks shrink, the products stay.
            auto first = static_cast<std::size_t>((tone.startSeconds + 0.01) * sampleRateHz);
            auto end = static_cast<std::size_t>((tone.endSeconds - 0.01) * sampleRateHz);
            ASSERT_LE(end, samples.size());
            std::vector<double> power(windowSamples / 2, 0.0);
            int windows = 0;
            for (std::size_t at = first; at + windowSamples <= end; at += windowSamples / 2) {
                std::vector<std::int16_t> steady(
                    samples.begin() + static_cast<std::ptrdiff_t>(at),
                    samples.begin() + static_cast<std::ptrdiff_t>(at + windowSamples));
                std::vector<double> decibels = spectrumDb(steady);
                for (std::size_t k = 0; k < power.size(); ++k)
                    power[k] += std::pow(10.0, decibels[k] / 10);
                ++windows;
            }
            ASSERT_GT(windows, 0);
            std::vector<double> averaged(power.size());
            for (std::size_t k = 0; k < power.size(); ++k)
                averaged[k] = 10.0 * std::log10(power[k] / windows);
            auto [db, hz] = worstFoldedHarmonicDb(averaged, binHz, tone.frequencyHz);
            ++steadyTones;
            if (db > worstDb) {
                worstDb = db;
                worstTone = std::to_string(tone.frequencyHz) + " Hz at " +
                            std::to_string(tone.startSeconds) + " s: " + std::to_string(db) +
                            " dB at " + std::to_string(hz) + " Hz";
            }
        }
    }
    EXPECT_GT(steadyTones, 500u);
    EXPECT_LT(worstDb, -110.0) << worstTone;
    std::cout << "worst alias product of " << steadyTones << " steady tones: " << worstTone << "\n";
}
