#include "platform/base/numbers.h"

#include "platform/base/errors.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

namespace platform {

namespace {

constexpr int overflowError = 6;
constexpr int illegalCallError = 5;

// The smallest magnitude that rounds (to nearest, ties to even) past the largest single:
// halfway between FLT_MAX and 2^128. FLT_MAX has an odd significand, so the tie overflows.
const Extended singleOverflowThreshold =
    static_cast<Extended>(std::numeric_limits<Single>::max()) + std::ldexp(Extended{1}, 103);

enum class Fit { Fits, Overflows };

// The program's extended precision is the x87's: a 64-bit significand. Where long double is
// wider (WebAssembly's is 128-bit), a result is first rounded to that significand, to nearest
// with ties to even, so that the rounding to single that follows gives what it gives on the
// x87 (a value just past a single's halfway point in the wide format may be exactly halfway
// in the x87 format, which then rounds to even).
Extended toX87Precision(Extended value) {
#if LDBL_MANT_DIG == 113 && defined(__SIZEOF_INT128__)
    // The 128-bit format and the x87's share their exponent's range, and each finite value's
    // exponent and fraction bits, read as one integer, grow with its magnitude. The x87 keeps
    // the top 63 of the 112 fraction bits (of a normal value, and the same quantum below the
    // smallest normal), so rounding that integer to a multiple of 2^49, ties to even, is the
    // rounding; a carry moves into the exponent as the value's own does.
    unsigned __int128 bits;
    std::memcpy(&bits, &value, sizeof bits);
    constexpr unsigned __int128 one = 1;
    constexpr unsigned __int128 sign = one << 127;
    constexpr unsigned __int128 exponentMask = ((one << 15) - 1) << 112;
    if ((bits & exponentMask) == exponentMask)
        return value; // infinite or not a number
    constexpr int dropped = 49;
    constexpr unsigned __int128 half = one << (dropped - 1);
    constexpr unsigned __int128 low = (one << dropped) - 1;
    unsigned __int128 magnitude = bits & ~sign;
    const unsigned __int128 kept = magnitude >> dropped;
    magnitude += half - 1 + (kept & 1);
    bits = (bits & sign) | (magnitude & ~low);
    std::memcpy(&value, &bits, sizeof bits);
    return value;
#elif LDBL_MANT_DIG > 64
    if (!std::isfinite(value) || value == 0)
        return value;
    int exponent = 0;
    std::frexp(value, &exponent);
    // Below the x87's smallest normal exponent the significand shrinks as on the x87.
    const int scale = 64 - std::max(exponent, -16381);
    return std::ldexp(std::rint(std::ldexp(value, scale)), -scale);
#else
    return value;
#endif
}

Fit classify(Extended value) {
    if (std::isnan(value))
        raise(illegalCallError, Service::Numbers);
    return std::fabs(value) >= singleOverflowThreshold ? Fit::Overflows : Fit::Fits;
}

Single signedInfinity(Extended value) {
    return std::signbit(value) ? -std::numeric_limits<Single>::infinity()
                               : std::numeric_limits<Single>::infinity();
}

} // namespace

void storeSingle(Single& target, Extended value) {
    value = toX87Precision(value);
    if (classify(value) == Fit::Overflows) {
        if (errorTrapArmed())
            target = signedInfinity(value);
        raise(overflowError, Service::Numbers);
    }
    target = static_cast<Single>(value);
}

Single toSingle(Extended value) {
    value = toX87Precision(value);
    if (classify(value) == Fit::Overflows)
        raise(overflowError, Service::Numbers);
    return static_cast<Single>(value);
}

// The process never changes the floating-point rounding mode, so rint rounds to the nearest,
// ties to even; it is one instruction, which matters at three conversions per scanned pixel.
Extended roundHalfEven(Extended value) {
    return std::rint(toX87Precision(value));
}

std::int16_t toInt16(Extended value) {
#if LDBL_MANT_DIG == 113 && defined(__SIZEOF_INT128__)
    // The 128-bit format's arithmetic is done in software, and this conversion runs for every
    // scanned pixel: the nearest whole number, ties to even, is taken from the bits instead,
    // as rint would give it.
    value = toX87Precision(value);
    unsigned __int128 bits;
    std::memcpy(&bits, &value, sizeof bits);
    constexpr unsigned __int128 one = 1;
    constexpr int fractionBits = 112, bias = 16383;
    const auto exponent = static_cast<int>(bits >> fractionBits) & 0x7FFF;
    const bool negative = (bits >> 127) != 0;
    long whole = 0; // below 1/2 (a subnormal too): 0
    if (exponent >= bias + 16) {
        raise(overflowError, Service::Numbers); // 2^16 and beyond, infinite or not a number
    } else if (exponent >= bias - 1) {
        const unsigned __int128 significand =
            (bits & ((one << fractionBits) - 1)) | one << fractionBits;
        const int dropped = bias + fractionBits - exponent; // 97 to 113
        const unsigned __int128 rest = significand & ((one << dropped) - 1);
        const unsigned __int128 half = one << (dropped - 1);
        whole = static_cast<long>(significand >> dropped);
        if (rest > half || (rest == half && (whole & 1)))
            ++whole;
    }
    if (negative)
        whole = -whole;
    if (whole < -32768 || whole > 32767)
        raise(overflowError, Service::Numbers);
    return static_cast<std::int16_t>(whole);
#else
    Extended whole = std::rint(toX87Precision(value));
    if (!(whole >= -32768 && whole <= 32767))
        raise(overflowError, Service::Numbers);
    return static_cast<std::int16_t>(whole);
#endif
}

Extended floorOf(Extended value) {
    return std::floor(toX87Precision(value));
}

Extended squareRoot(Extended value) {
    if (std::isnan(value) || value < 0)
        raise(illegalCallError, Service::Numbers);
    return std::sqrt(value);
}

} // namespace platform
