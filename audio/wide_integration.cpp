/*
 * Integrates deltas into levels and rounds levels to 16-bit samples, eight lanes at a time. For
 * each group, the level carried in is multiplied by the pole's powers and added to the group's own
 * scan, so one number passes from group to group. Neither entry point checks the processor, so
 * callers ask wideIntegrationAvailable() first; other builds get stubs that answer false.
 */
#include "audio/wide_integration.h"

#include <cmath>

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__EMSCRIPTEN__)
#define AUDIO_WIDE_INTEGRATION 1
#include <immintrin.h>
#endif

namespace audio {

#if defined(AUDIO_WIDE_INTEGRATION)

namespace {

// Set per function, so the rest of the file still runs on a processor without AVX2.
#define WIDE __attribute__((target("avx2")))

constexpr std::size_t groupSamples = DcBlocker::groupSamples;

struct Powers {
    __m256 p1, p2; // pole, pole^2 in every lane
    __m256 low;    // pole^1..4 in each half
    __m256 all;    // pole^1..8
    __m128 p8;     // pole^8 in every lane
};

WIDE Powers powersOf(const DcBlocker& filter) {
    const float* p = filter.powers().data();
    const __m128 low = _mm_loadu_ps(p);
    return Powers{_mm256_set1_ps(p[0]), _mm256_set1_ps(p[1]), _mm256_set_m128(low, low),
                  _mm256_loadu_ps(p), _mm_set1_ps(p[groupSamples - 1])};
}

// Moves lanes up within each 128-bit half, zeros entering: shiftLanes<4> turns (a b c d | e f g h)
// into (0 a b c | 0 e f g). Nothing crosses the middle.
template <int Bytes> WIDE __m256 shiftLanes(__m256 v) {
    return _mm256_castsi256_ps(_mm256_slli_si256(_mm256_castps_si256(v), Bytes));
}

// The group's own part: both halves' prefix scans at once, then the second half given the
// first's last level, as DcBlocker::group() does it half by half.
WIDE __m256 ownOf(const Powers& w, const float* deltas) {
    __m256 v = _mm256_loadu_ps(deltas);
    // With pole 0.5 and eight deltas of 1, each half becomes 1, 1.5, 1.5, 1.5 here and 1, 1.5,
    // 1.75, 1.875 after the next step.
    v = _mm256_add_ps(v, _mm256_mul_ps(w.p1, shiftLanes<4>(v)));
    v = _mm256_add_ps(v, _mm256_mul_ps(w.p2, shiftLanes<8>(v)));
    __m256 firstLast = _mm256_shuffle_ps(v, v, 0xFF);
    firstLast = _mm256_permute2f128_ps(firstLast, firstLast, 0x00);
    const __m256 carried = _mm256_add_ps(v, _mm256_mul_ps(w.low, firstLast));
    // The first half keeps v, because carried has its own last level added to it.
    return _mm256_blend_ps(v, carried, 0xF0);
}

WIDE bool allZero(const float* deltas) {
    const __m256 v = _mm256_loadu_ps(deltas);
    // The unordered compare counts a NaN as non-zero, so it is not skipped as silence; -0 counts
    // as zero.
    return _mm256_movemask_ps(_mm256_cmp_ps(v, _mm256_setzero_ps(), _CMP_NEQ_UQ)) == 0;
}

// DcBlocker::toSamples() for one group: the dither's 16-bit steps on each level's low 16
// bits, held in the low half of its 32-bit lane, then the same limit and rounding.
WIDE void toSamples(const float* levels, std::int16_t* out) {
    __m256 v = _mm256_loadu_ps(levels);
    __m256i x = _mm256_and_si256(_mm256_castps_si256(v), _mm256_set1_epi32(0xFFFF));
    x = _mm256_xor_si256(x, _mm256_srli_epi32(x, 7));
    // The upper 16 bits of both factors are 0, so the product stays within the low half and the
    // next shift brings in no stray bits.
    x = _mm256_mullo_epi16(x, _mm256_set1_epi32(0x9E37));
    x = _mm256_xor_si256(x, _mm256_srli_epi32(x, 8));
    // Sign-extends the low half, so the dither lies from -0.5 up to just under 0.5.
    x = _mm256_srai_epi32(_mm256_slli_epi32(x, 16), 16);
    v = _mm256_add_ps(v, _mm256_mul_ps(_mm256_cvtepi32_ps(x), _mm256_set1_ps(0x1p-16f)));
    // Limited above here; below, the conversion gives the most negative number, which the
    // pack limits to -32768.
    const __m256i whole = _mm256_cvtps_epi32(_mm256_min_ps(v, _mm256_set1_ps(32767.0f)));
    _mm_storeu_si128(
        reinterpret_cast<__m128i*>(out),
        _mm_packs_epi32(_mm256_castsi256_si128(whole), _mm256_extracti128_si256(whole, 1)));
}

WIDE std::size_t integrate(const DcBlocker& filter, float& level, float settledLevel,
                           const float* deltas, std::size_t deltasEnd, float* levels,
                           std::size_t count) {
    const Powers w = powersOf(filter);
    __m128 y = _mm_set1_ps(level);
    std::size_t sounding = count;
    for (std::size_t n = 0; n < count; n += groupSamples) {
        const float* d = deltas + n;
        if (std::fabs(_mm_cvtss_f32(y)) < settledLevel) {
            // With count 32 and deltasEnd 10, the group at 8 is still integrated; if the level is
            // settled at 16, the result is 16 and later levels stay unwritten. An unsettled level
            // goes on reading deltas past deltasEnd.
            if (n >= deltasEnd) {
                y = _mm_setzero_ps();
                sounding = n;
                break;
            }
            if (allZero(d))
                y = _mm_setzero_ps();
        }
        const __m256 own = ownOf(w, d);
        _mm256_storeu_ps(levels + n,
                         _mm256_add_ps(_mm256_mul_ps(w.all, _mm256_set_m128(y, y)), own));
        __m128 last = _mm256_extractf128_ps(own, 1);
        last = _mm_shuffle_ps(last, last, 0xFF);
        // The same arithmetic as the group's eighth level, so the chain need not wait for the
        // store.
        y = _mm_add_ps(_mm_mul_ps(w.p8, y), last);
    }
    level = _mm_cvtss_f32(y);
    return sounding;
}

WIDE void samples(const float* levels, std::int16_t* out, std::size_t count) {
    for (std::size_t n = 0; n < count; n += groupSamples)
        toSamples(levels + n, out + n);
}

#undef WIDE

} // namespace

bool wideIntegrationAvailable() {
    // The processor is asked once, on the first call.
    static const bool available = __builtin_cpu_supports("avx2");
    return available;
}

std::size_t integrateWide(const DcBlocker& filter, float& level, float settledLevel,
                          const float* deltas, std::size_t deltasEnd, float* levels,
                          std::size_t count) {
    return integrate(filter, level, settledLevel, deltas, deltasEnd, levels, count);
}

void samplesWide(const float* levels, std::int16_t* out, std::size_t count) {
    samples(levels, out, count);
}

#else

bool wideIntegrationAvailable() {
    return false;
}

std::size_t integrateWide(const DcBlocker&, float&, float, const float*, std::size_t, float*,
                          std::size_t) {
    return 0;
}

void samplesWide(const float*, std::int16_t*, std::size_t) {}

#endif

} // namespace audio
