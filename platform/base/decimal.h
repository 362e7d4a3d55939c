#pragma once
// Reading a decimal number as std::from_chars does (general format, no leading blanks, no
// plus sign, the result rounded to nearest), also where the standard library lacks the
// floating-point from_chars: there strtof/strtod/strtold read it, which round to nearest as
// well, and the differences of their accepted forms are refused up front.

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <system_error>

namespace platform {

template <typename Floating>
std::from_chars_result readDecimal(const char* first, const char* last, Floating& value) {
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
    return std::from_chars(first, last, value);
#else
    // strto* would also take blanks, a plus sign and hexadecimal; from_chars takes none.
    const char* digits = first != last && *first == '-' ? first + 1 : first;
    if (digits == last || *digits == ' ' || *digits == '\t' || *digits == '\n' || *digits == '\v' ||
        *digits == '\f' || *digits == '\r' || *digits == '+' || *digits == '-' ||
        (last - digits >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')))
        return {first, std::errc::invalid_argument};
    const std::string text(first, last);
    char* end = nullptr;
    errno = 0;
    Floating parsed;
    if constexpr (sizeof(Floating) == sizeof(float))
        parsed = std::strtof(text.c_str(), &end);
    else if constexpr (sizeof(Floating) == sizeof(double))
        parsed = std::strtod(text.c_str(), &end);
    else
        parsed = std::strtold(text.c_str(), &end);
    if (end == text.c_str())
        return {first, std::errc::invalid_argument};
    const char* stop = first + (end - text.c_str());
    // from_chars leaves the value alone when it is out of range: past the largest finite
    // value, or a non-zero decimal that rounds to zero.
    if (errno == ERANGE && (std::isinf(parsed) || parsed == 0))
        return {stop, std::errc::result_out_of_range};
    value = parsed;
    return {stop, std::errc{}};
#endif
}

} // namespace platform
