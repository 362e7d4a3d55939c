// The synthesis's conversion of four floats to 32-bit integers, as it rounds its levels to
// samples: natively the processor's own, in the WebAssembly build its vector form (this test
// runs under node too). Both must give the nearest integer with ties to even, and 0x80000000
// where there is none.

#include <gtest/gtest.h>

#if defined(__SSE2__)
#include "audio/dc_blocker.h"

#include <emmintrin.h>

#include <array>
#include <cstdint>
#include <limits>

TEST(VectorConversion, RoundsToNearestEvenAndMarksWhatHasNoInteger) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr std::int32_t none = INT32_MIN;
    struct Case {
        float value;
        std::int32_t expected;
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
        {32767.4f, 32767},
        {-32768.6f, -32769},
        {1.0e-40f, 0},
        {2147483520.0f, 2147483520},
        {-2147483648.0f, INT32_MIN},
        {2147483648.0f, none},
        {-2147483904.0f, none},
        {1.0e10f, none},
        {-1.0e10f, none},
        {inf, none},
        {-inf, none},
        {nan, none},
        {-nan, none},
    };
    // Every case in every lane, beside the others, four at a time.
    constexpr std::size_t count = sizeof cases / sizeof cases[0];
    for (std::size_t first = 0; first < count; ++first) {
        std::array<float, 4> in{};
        for (std::size_t lane = 0; lane < 4; ++lane)
            in[lane] = cases[(first + lane) % count].value;
        alignas(16) std::array<std::int32_t, 4> out{};
        _mm_store_si128(reinterpret_cast<__m128i*>(out.data()),
                        audio::DcBlocker::nearestIntegers(_mm_loadu_ps(in.data())));
        for (std::size_t lane = 0; lane < 4; ++lane) {
            const Case& c = cases[(first + lane) % count];
            EXPECT_EQ(out[lane], c.expected) << "for " << c.value << " in lane " << lane;
        }
    }
}
#else
TEST(VectorConversion, RoundsToNearestEvenAndMarksWhatHasNoInteger) {
    GTEST_SKIP() << "no SSE2 on this processor";
}
#endif
