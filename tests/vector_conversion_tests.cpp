// The synthesis's conversion of eight levels to 16-bit samples: natively through the
// processor's own conversion, in the WebAssembly build through its vector form (this test runs
// under node too). Both must limit to the 16-bit range, round to the nearest with ties to even,
// and make a level that is not a number 32767.

#include <gtest/gtest.h>

#if defined(__SSE2__)
#include "audio/dc_blocker.h"

#include <emmintrin.h>

#include <array>
#include <cstdint>
#include <limits>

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
