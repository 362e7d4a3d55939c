// Any typed line as a number or text answer: parsed, never a crash; an accepted number is
// finite, its scan never runs past the line, and the only failure is Overflow.

#include "platform/base/answer_parser.h"
#include "platform/base/errors.h"
#include "platform/base/text.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view line(reinterpret_cast<const char*>(data), size);
    platform::NumberAnswer number = platform::parseNumberAnswer(line);
    if (number.status == platform::AnswerStatus::Accepted && !std::isfinite(number.value))
        std::abort();
    if (platform::scanNumber(line).length > size)
        std::abort();
    platform::TextAnswer text = platform::parseTextAnswer(line);
    if (text.value.size() > size)
        std::abort();
    try {
        (void)platform::numericValue(line); // a number beyond the single range is Overflow
    } catch (const platform::NumberedError& error) {
        if (error.number() != 6)
            std::abort();
    }
    return 0;
}
