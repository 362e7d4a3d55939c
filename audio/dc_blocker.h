#pragma once
// The DC-blocking high-pass of the synthesis, applied to summed band-limited step deltas.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

namespace audio {

// The DC blocker, y[n] = pole x y[n-1] + delta[n], evaluated a group of 8 samples at a time:
// a level in a group is pole^(i+1) x (the level before the group) + the group's own deltas,
// summed by a prefix scan. Each group depends on the one before only through one level,
// which keeps the chain of dependent operations short. The vector form and the portable one
// perform the same single-precision operations in the same order.
class DcBlocker {
  public:
    static constexpr std::size_t groupSamples = 8;

    explicit DcBlocker(double pole) {
        float power = 1;
        for (std::size_t i = 0; i < groupSamples; ++i)
            powers_[i] = power *= static_cast<float>(pole);
    }

    // The level before a group, carried from group to group: in every lane of a vector, so
    // that the chain from one group's level to the next is one multiply and one add.
#if defined(__SSE2__)
    using Level = __m128;
    static Level levelOf(float y) {
        return _mm_set1_ps(y);
    }
    static float valueOf(Level y) {
        return _mm_cvtss_f32(y);
    }
#else
    using Level = float;
    static Level levelOf(float y) {
        return y;
    }
    static float valueOf(Level y) {
        return y;
    }
#endif

    // Returns the last level; levels gets the group's 8 levels, which toSamples() makes
    // samples. The two are apart so that the chain from group to group is not held up by the
    // conversion's longer one.
    Level group(Level y, const float* deltas, float* levels) const {
#if defined(__SSE2__)
        const __m128 p1 = _mm_set1_ps(powers_[0]), p2 = _mm_set1_ps(powers_[1]);
        const __m128 p8 = _mm_set1_ps(powers_[groupSamples - 1]);
        const __m128 low = _mm_loadu_ps(powers_.data()), high = _mm_loadu_ps(powers_.data() + 4);
        auto scan = [&](__m128 v) {
            v = _mm_add_ps(v, _mm_mul_ps(p1, shiftLanes<4>(v)));
            return _mm_add_ps(v, _mm_mul_ps(p2, shiftLanes<8>(v)));
        };
        // The group's own part, which does not depend on the level before it.
        __m128 first = scan(_mm_loadu_ps(deltas));
        __m128 second = scan(_mm_loadu_ps(deltas + 4));
        second = _mm_add_ps(second, _mm_mul_ps(low, _mm_shuffle_ps(first, first, 0xFF)));
        const __m128 ownLast = _mm_shuffle_ps(second, second, 0xFF);
        first = _mm_add_ps(_mm_mul_ps(low, y), first);
        second = _mm_add_ps(_mm_mul_ps(high, y), second);
        _mm_storeu_ps(levels, first);
        _mm_storeu_ps(levels + 4, second);
        // The last lane's own sum, computed again in every lane: the same two operations.
        return _mm_add_ps(_mm_mul_ps(p8, y), ownLast);
#else
        float v[groupSamples];
        for (std::size_t half = 0; half < groupSamples; half += 4) {
            float shifted[4];
            for (std::size_t i = 0; i < 4; ++i)
                shifted[i] = i >= 1 ? deltas[half + i - 1] : 0.0f;
            for (std::size_t i = 0; i < 4; ++i)
                v[half + i] = deltas[half + i] + powers_[0] * shifted[i];
            for (std::size_t i = 0; i < 4; ++i)
                shifted[i] = i >= 2 ? v[half + i - 2] : 0.0f;
            for (std::size_t i = 0; i < 4; ++i)
                v[half + i] = v[half + i] + powers_[1] * shifted[i];
        }
        for (std::size_t i = 4; i < groupSamples; ++i)
            v[i] = v[i] + powers_[i - 4] * v[3];
        for (std::size_t i = 0; i < groupSamples; ++i)
            levels[i] = powers_[i] * y + v[i];
        return levels[groupSamples - 1];
#endif
    }

    // The 8 levels of a group as samples: dithered (ditherOf), limited to the 16-bit range and
    // rounded to the nearest, ties to even.
    static void toSamples(const float* levels, std::int16_t* out) {
#if defined(__SSE2__)
        __m128 first = _mm_loadu_ps(levels), second = _mm_loadu_ps(levels + 4);
        dither(first, second);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), samplesOf(first, second));
#else
        for (std::size_t i = 0; i < groupSamples; ++i)
            out[i] = sampleOf(levels[i]);
#endif
    }

    // One level as a sample, as toSamples() makes it in every form: dithered, limited to the
    // 16-bit range and rounded to the nearest, ties to even; a level that is not a number
    // becomes 32767 (the limit above is taken first and keeps its bound, as the vector min
    // does).
    static std::int16_t sampleOf(float level) {
        float limited = std::max(-32768.0f, std::min(32767.0f, level + ditherOf(level)));
        return static_cast<std::int16_t>(std::lrint(limited));
    }

    // The dither added to a level before it is rounded to a sample: uniform in [-1/2, 1/2) of
    // a sample step, a hash of the level's own bits. Rounding a periodic wave without it puts
    // its error into spurious tones (about -103 dB below a 340 Hz tone's fundamental); with it
    // the error is noise. Being a function of the level alone, it gives the same samples however
    // the rendering is split or shifted in time, and a level of exactly 0 stays silence.
    static float ditherOf(float level) {
        std::uint32_t bits;
        std::memcpy(&bits, &level, sizeof bits);
        auto x = static_cast<std::uint16_t>(bits);
        x = static_cast<std::uint16_t>((x ^ (x >> 7)) * 0x9E37u);
        x = static_cast<std::uint16_t>(x ^ (x >> 8));
        return static_cast<float>(static_cast<std::int16_t>(x)) * 0x1p-16f;
    }

    // pole^(i+1) for the i-th level of a group.
    const std::array<float, groupSamples>& powers() const {
        return powers_;
    }

#if defined(__SSE2__)
    // Eight levels as samples: limited to the 16-bit range and rounded to the nearest, ties to
    // even; a level that is not a number becomes 32767. The same samples in both forms.
    static __m128i samplesOf(__m128 first, __m128 second) {
#if defined(__wasm_simd128__)
        // WebAssembly has no conversion under the current rounding (the SSE2 header's converts
        // one lane at a time through lrint), and its saturating one costs a long sequence. A
        // limited level plus 1.5 x 2^23 lies where floats are whole numbers, so the addition
        // itself rounds to the nearest, ties to even (the constant is even), and the sum's bits
        // less the constant's are the integer. pmin and pmax are the processor's own min and
        // max: a level that is not a number is limited to 32767, as below.
        auto limit = [](__m128 v) {
            const v128_t constant = wasm_f32x4_splat(0x1.8p23f);
            v128_t limited = wasm_f32x4_pmin(wasm_f32x4_splat(32767.0f), static_cast<v128_t>(v));
            limited = wasm_f32x4_pmax(wasm_f32x4_splat(-32768.0f), limited);
            return wasm_i32x4_sub(wasm_f32x4_add(limited, constant), constant);
        };
        return static_cast<__m128i>(wasm_i16x8_narrow_i32x4(limit(first), limit(second)));
#else
        // The conversion gives the most negative integer to a level below the 32-bit range,
        // which the pack limits to -32768; a level above it is limited first, as it would
        // convert to that same most negative integer. min gives its second operand for a
        // level that is not a number.
        const __m128 highest = _mm_set1_ps(32767.0f);
        return _mm_packs_epi32(_mm_cvtps_epi32(_mm_min_ps(first, highest)),
                               _mm_cvtps_epi32(_mm_min_ps(second, highest)));
#endif
    }
#endif

  private:
#if defined(__SSE2__)
    // ditherOf in every lane of both halves of a group: the same integer steps on the low 16
    // bits of each level, all eight in one register, so the same values.
    static void dither(__m128& first, __m128& second) {
        auto low = [](__m128 v) {
            return _mm_srai_epi32(_mm_slli_epi32(_mm_castps_si128(v), 16), 16);
        };
        __m128i x = _mm_packs_epi32(low(first), low(second));
        x = _mm_mullo_epi16(_mm_xor_si128(x, _mm_srli_epi16(x, 7)),
                            _mm_set1_epi16(static_cast<short>(0x9E37)));
        x = _mm_xor_si128(x, _mm_srli_epi16(x, 8));
        const __m128 scale = _mm_set1_ps(0x1p-16f);
        auto widen = [&](__m128i halves) {
            return _mm_mul_ps(_mm_cvtepi32_ps(_mm_srai_epi32(halves, 16)), scale);
        };
        first = _mm_add_ps(first, widen(_mm_unpacklo_epi16(x, x)));
        second = _mm_add_ps(second, widen(_mm_unpackhi_epi16(x, x)));
    }
    template <int Bytes> static __m128 shiftLanes(__m128 v) {
        return _mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(v), Bytes));
    }
#endif
    std::array<float, groupSamples> powers_{};
};

} // namespace audio
