/*
 * Reads typed numbers and texts. scanNumber takes the longest number at the start of a text while
 * building a copy that from_chars accepts, and convert turns that copy into a single or an
 * overflow. numericValue and parseNumberAnswer both build on it but differ afterwards: the first
 * ignores whatever follows the number and raises an error on overflow, the second reports both
 * through a status.
 */
#include "platform/base/answer_parser.h"

#include "platform/base/decimal.h"
#include "platform/base/errors.h"

#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

namespace platform {

namespace {

bool isDigit(char byte) {
    return byte >= '0' && byte <= '9';
}
bool isSign(char byte) {
    return byte == '+' || byte == '-';
}

std::size_t skipBlanks(std::string_view text, std::size_t at) {
    while (at < text.size() && isBlank(text[at]))
        ++at;
    return at;
}

bool onlyBlanksFrom(std::string_view text, std::size_t at) {
    return skipBlanks(text, at) == text.size();
}

// The nearest single of a decimal in the form from_chars reads; overflow when it rounds past
// the largest single. A value below the smallest single is 0.
void convert(const std::string& decimal, bool exponentNegative, NumberScan& scan) {
    const char* first = decimal.data();
    const char* last = first + decimal.size();
    float single = 0;
    if (readDecimal(first, last, single).ec == std::errc{}) {
        scan.value = single;
        return;
    }
    // Out of the single range: the wider parse tells a huge value from a tiny one.
    long double wide = 0;
    // 1E39 fits the wider type and exceeds 1, so it is an overflow; 1E-60 is below 1 and becomes
    // 0. When even the wider type cannot hold the number, the sign of its exponent decides.
    bool huge =
        readDecimal(first, last, wide).ec == std::errc{} ? std::fabs(wide) > 1 : !exponentNegative;
    scan.overflow = huge;
    scan.value = 0;
}

} // namespace

NumberScan scanNumber(std::string_view text) {
    NumberScan scan;
    std::size_t at = 0;
    std::string decimal;
    if (at < text.size() && isSign(text[at]))
        decimal += text[at++];
    // Counts digits on both sides of the point, so "5." and ".5" are numbers but "." and "-." are
    // not.
    std::size_t digits = 0;
    while (at < text.size() && isDigit(text[at])) {
        decimal += text[at++];
        ++digits;
    }
    if (at < text.size() && text[at] == '.') {
        decimal += text[at++];
        while (at < text.size() && isDigit(text[at])) {
            decimal += text[at++];
            ++digits;
        }
    }
    // The length is still 0 here, so a lone sign counts as unread and parseNumberAnswer sees "-"
    // as extra text.
    if (digits == 0)
        return scan;
    bool exponentNegative = false;
    if (at < text.size() &&
        (text[at] == 'E' || text[at] == 'e' || text[at] == 'D' || text[at] == 'd')) {
        // The exponent letter belongs to the number even with no digits after it: "1E" has length
        // 2.
        ++at;
        std::string exponent;
        if (at < text.size() && isSign(text[at])) {
            exponentNegative = text[at] == '-';
            exponent += text[at++];
        }
        std::size_t exponentDigits = 0;
        while (at < text.size() && isDigit(text[at])) {
            exponent += text[at++];
            ++exponentDigits;
        }
        if (exponentDigits == 0)
            exponent += '0'; // "1E" and "1E+" read as 1
        // from_chars does not know D as an exponent letter, so "2D3" is passed on as "2e3" and
        // gives 2000.
        decimal += 'e';
        decimal += exponent;
    }
    if (decimal[0] == '+')
        decimal.erase(0, 1); // from_chars takes no plus sign
    // The length is measured in the original text, since the copy may have gained a 0 or lost its
    // plus sign.
    scan.length = at;
    convert(decimal, exponentNegative, scan);
    return scan;
}

float numericValue(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size() && isBlank(text[start]))
        ++start;
    NumberScan scan = scanNumber(text.substr(start));
    if (scan.overflow)
        raise(6, Service::Numbers);
    return scan.value;
}

NumberAnswer parseNumberAnswer(std::string_view line) {
    NumberAnswer answer;
    std::size_t start = skipBlanks(line, 0);
    NumberScan scan = scanNumber(line.substr(start));
    // Extra text is checked before overflow, so "1E99 x" reports ExtraText. An empty line passes
    // with length 0 and value 0, while "abc" also has length 0 but fails here.
    if (!onlyBlanksFrom(line, start + scan.length)) {
        answer.status = AnswerStatus::ExtraText;
        return answer;
    }
    if (scan.overflow) {
        answer.status = AnswerStatus::Overflow;
        return answer;
    }
    answer.value = scan.value;
    return answer;
}

TextAnswer parseTextAnswer(std::string_view line) {
    TextAnswer answer;
    std::size_t start = skipBlanks(line, 0);
    if (start < line.size() && line[start] == '"') {
        std::size_t close = line.find('"', start + 1);
        if (close == std::string_view::npos) {
            // Without a closing quote the rest of the line is the text, trailing blanks included,
            // and it is accepted.
            answer.value = Text(line.substr(start + 1));
            return answer;
        }
        // Commas inside the quotes belong to the text. The value is set even when something
        // follows the closing quote, as in "a,b",c, where only the status tells of the rest.
        answer.value = Text(line.substr(start + 1, close - start - 1));
        if (!onlyBlanksFrom(line, close + 1))
            answer.status = AnswerStatus::ExtraText;
        return answer;
    }
    // Any comma outside quotes marks extra text, even one that ends the line.
    std::size_t comma = line.find(',', start);
    std::string_view item =
        line.substr(start, comma == std::string_view::npos ? line.npos : comma - start);
    // Only spaces are trimmed here; a trailing tab stays in the text, although leading tabs were
    // skipped.
    while (!item.empty() && item.back() == ' ')
        item.remove_suffix(1);
    answer.value = Text(item);
    if (comma != std::string_view::npos)
        answer.status = AnswerStatus::ExtraText;
    return answer;
}

} // namespace platform
