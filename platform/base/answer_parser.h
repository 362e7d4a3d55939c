#pragma once
// The number and text syntax of typed answers, shared by the prompts and numericValue.

#include "platform/base/text.h"

#include <cstddef>
#include <string_view>

namespace platform {

// Blanks skipped before an item and allowed after it.
inline bool isBlank(char byte) {
    return byte == ' ' || byte == '\t';
}

// A number at the very start of a text: an optional sign, digits with an optional fraction
// (at least one digit in all), then an optional exponent: E or D (either case), an optional
// sign and digits. Without a digit there is no number and length is 0.
struct NumberScan {
    std::size_t length = 0; // bytes taken by the number
    float value = 0;        // nearest single; 0 when length is 0
    bool overflow = false;  // the value rounds beyond the single range (value is then 0)
};
NumberScan scanNumber(std::string_view text);

// The number at the start of the text (leading blanks skipped), 0 when there is none; error 6
// when it rounds beyond the single range.
float numericValue(std::string_view text);

enum class AnswerStatus {
    Accepted,  // the item and nothing but blanks after it
    ExtraText, // something other than blanks follows the item
    Overflow,  // a number beyond the single range
};

struct NumberAnswer {
    AnswerStatus status = AnswerStatus::Accepted;
    float value = 0;
};
// Leading blanks skipped; an empty answer is 0.
NumberAnswer parseNumberAnswer(std::string_view line);

struct TextAnswer {
    AnswerStatus status = AnswerStatus::Accepted;
    Text value;
};
// Leading blanks skipped; a text starting with a double quote runs to the next one (or to the
// end of the line), else it runs to the first comma, trailing spaces removed.
TextAnswer parseTextAnswer(std::string_view line);

} // namespace platform
