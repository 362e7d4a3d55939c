// The synthesis's conversion of eight levels to 16-bit samples: natively through the
// processor's own conversion, in the WebAssembly build through its vector form (this test runs
// under node too). Both must limit to the 16-bit range, round to the nearest with ties to even,
// and make a level that is not a number 32767. And the conversion of any run of levels, in
// every form, against the one level at a time.

#include "audio/dc_blocker.h"
#include "audio/level_samples.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>

TEST(VectorConversion, LimitsAndRoundsToNearestEven) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float value;
        std::int16_t expected;
    };
    const Case cases[] = {
        {0.0f, 0},
        {-0.0f, 0},
        {0.5f, 0},
        {1.5f, 2},
        {2.5f, 2},
        {-0.5f, 0},
        {-1.5f, -2},
        {-2.5f, -2},
        {0.49999997f, 0},
        {12344.5f, 12344},
        {12345.5f, 12346},
        {-12345.5f, -12346},
        {32766.5f, 32766},
        {32767.4f, 32767},
        {32767.5f, 32767},
        {-32767.5f, -32768},
        {-32768.5f, -32768},
        {-32768.6f, -32768},
        {1.0e-40f, 0},
        {40000.0f, 32767},
        {2147483648.0f, 32767},
        {-2147483904.0f, -32768},
        {1.0e10f, 32767},
        {-1.0e10f, -32768},
        {-2.0e7f, -32768},
        {-12582912.0f, -32768},
        {inf, 32767},
        {-inf, -32768},
        {nan, 32767},
        {-nan, 32767},
    };
    // Every case in every lane, beside the others, eight at a time.
    constexpr std::size_t count = sizeof cases / sizeof cases[0];
    for (std::size_t first = 0; first < count; ++first) {
        std::array<float, 8> in{};
        for (std::size_t lane = 0; lane < 8; ++lane)
            in[lane] = cases[(first + lane) % count].value;
        alignas(16) std::array<std::int16_t, 8> out{};
        _mm_store_si128(
            reinterpret_cast<__m128i*>(out.data()),
            audio::DcBlocker::samplesOf(_mm_loadu_ps(in.data()), _mm_loadu_ps(in.data() + 4)));
        for (std::size_t lane = 0; lane < 8; ++lane) {
            const Case& c = cases[(first + lane) % count];
            EXPECT_EQ(out[lane], c.expected) << "for " << c.value << " in lane " << lane;
        }
    }
}
#else
TEST(VectorConversion, LimitsAndRoundsToNearestEven) {
    GTEST_SKIP() << "no SSE2 on this processor";
}
#endif

namespace {

using audio::DcBlocker;

constexpr float infinity = std::numeric_limits<float>::infinity();
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

// Levels whose dithered value is exactly halfway between two samples, above and below 0: the
// rounding's ties as the conversion meets them, two near each start (one to an even sample
// above, one below, as they come).
std::vector<float> ditheredTies() {
    std::vector<float> ties;
    for (float start : {1000.5f, -1000.5f, 32766.5f, -32767.5f}) {
        float level = start;
        for (int found = 0, step = 0; found < 2 && step < 65536; ++step) {
            float dithered = level + DcBlocker::ditherOf(level);
            if (dithered - std::floor(dithered) == 0.5f) {
                ties.push_back(level);
                ++found;
            }
            level = std::nextafter(level, 0.0f);
        }
    }
    return ties;
}

} // namespace

TEST(LevelsToSamples, OneLevelIsLimitedRoundedAndSilenceStaysSilence) {
    // Levels whose low 16 bits are 0 get no dither: the sample is the level rounded. The
    // smallest subnormals get some, less than half a step.
    struct Case {
        float level;
        std::int16_t expected;
    };
    for (const Case& c :
         {Case{0.0f, 0}, Case{-0.0f, 0}, Case{0.5f, 0}, Case{1.5f, 2}, Case{2.5f, 2},
          Case{-2.5f, -2}, Case{32768.0f, 32767}, Case{-32768.0f, -32768}, Case{65536.0f, 32767},
          Case{-65536.0f, -32768}, Case{1.0e10f, 32767}, Case{-1.0e10f, -32768},
          Case{infinity, 32767}, Case{-infinity, -32768}, Case{notANumber, 32767},
          Case{-notANumber, 32767}, Case{std::numeric_limits<float>::denorm_min(), 0},
          Case{-std::numeric_limits<float>::denorm_min(), 0}}) {
        EXPECT_EQ(DcBlocker::sampleOf(c.level), c.expected) << "for " << c.level;
    }
}

TEST(LevelsToSamples, EveryFormGivesTheSamplesOfOneLevelAtATimeForEveryCount) {
    std::vector<float> edges = {0.0f,
                                -0.0f,
                                0.5f,
                                -0.5f,
                                1.5f,
                                -1.5f,
                                2.5f,
                                -2.5f,
                                0.49999997f,
                                12345.5f,
                                32766.5f,
                                32767.0f,
                                32767.4f,
                                32767.5f,
                                32768.0f,
                                32768.5f,
                                -32767.5f,
                                -32768.0f,
                                -32768.5f,
                                -32769.0f,
                                40000.0f,
                                -40000.0f,
                                2147483648.0f,
                                -2147483904.0f,
                                1.0e10f,
                                -1.0e10f,
                                -12582912.0f,
                                infinity,
                                -infinity,
                                notANumber,
                                -notANumber,
                                1.0e-40f,
                                -1.0e-40f,
                                std::numeric_limits<float>::min(),
                                std::numeric_limits<float>::denorm_min(),
                                0x1p-16f,
                                -0x1p-17f,
                                11000.25f,
                                -10999.75f};
    const std::vector<float> ties = ditheredTies();
    ASSERT_EQ(ties.size(), 8u);
    edges.insert(edges.end(), ties.begin(), ties.end());

    // Every run of 0 to 17 levels, starting at every edge, so that each edge is met in every
    // lane of a group and in the tail, in both forms.
    for (bool wide : {false, true}) {
        for (std::size_t count = 0; count <= 17; ++count) {
            for (std::size_t first = 0; first < edges.size(); ++first) {
                std::vector<float> levels(count);
                for (std::size_t i = 0; i < count; ++i)
                    levels[i] = edges[(first + i) % edges.size()];
                std::vector<std::int16_t> samples(count + 1, 12345);
                audio::levelsToSamples(levels.data(), samples.data(), count, wide);
                for (std::size_t i = 0; i < count; ++i)
                    ASSERT_EQ(samples[i], DcBlocker::sampleOf(levels[i]))
                        << "for " << levels[i] << " at " << i << " of " << count
                        << (wide ? ", wide" : ", narrow");
                ASSERT_EQ(samples[count], 12345) << "written past " << count;
            }
        }
    }
}
