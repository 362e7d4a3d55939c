#pragma once
// Included before every source of the synthesis in the WebAssembly build (CMakeLists.txt):
// SSE2's conversion of four floats to integers, _mm_cvtps_epi32, on WebAssembly's vectors.
// Emscripten's own form converts one lane at a time through lrint, which made the conversion
// of each group of samples cost more than the rest of the synthesis. This one gives what the
// processor gives under its default rounding, lane for lane: the nearest integer, ties to
// even, and 0x80000000 for a value that has none in 32 bits (out of range, infinite, NaN), so
// the samples stay those of the native build byte for byte.

#include <emmintrin.h>
#include <stdint.h>
#include <wasm_simd128.h>

static __inline__ __m128i __attribute__((__always_inline__, __nodebug__))
pelundo3_mm_cvtps_epi32(__m128 a) {
    const v128_t rounded = wasm_f32x4_nearest((v128_t)a);
    const v128_t representable =
        wasm_v128_and(wasm_f32x4_ge(rounded, wasm_f32x4_splat(-2147483648.0f)),
                      wasm_f32x4_lt(rounded, wasm_f32x4_splat(2147483648.0f)));
    return (__m128i)wasm_v128_bitselect(wasm_i32x4_trunc_sat_f32x4(rounded),
                                        wasm_i32x4_splat(INT32_MIN), representable);
}
#define _mm_cvtps_epi32 pelundo3_mm_cvtps_epi32
