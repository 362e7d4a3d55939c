#pragma once
// Program numbers: single-precision storage, extended evaluation, and the conversions that
// the program's arithmetic relies on. Failures raise numbered errors (6 "Overflow",
// 5 "Chiamata di funzione non lecita").

#include <cstdint>

namespace platform {

using Single = float;
using Extended = long double;

// Rounds an extended value to single precision and stores it in target. A finite value that
// does not fit raises Overflow; when the error trap is armed the signed infinity is stored
// first, as the program's variables keep it. NaN raises error 5.
void storeSingle(Single& target, Extended value);

// Same as storeSingle, for an expression whose result is returned (a stored temporary).
Single toSingle(Extended value);

// Nearest whole number, ties to even.
Extended roundHalfEven(Extended value);

// Nearest whole number, ties to even, as a 16-bit integer; Overflow outside -32768..32767.
std::int16_t toInt16(Extended value);

// Largest whole number not greater than value.
Extended floorOf(Extended value);

// Square root; a negative operand raises error 5.
Extended squareRoot(Extended value);

} // namespace platform
