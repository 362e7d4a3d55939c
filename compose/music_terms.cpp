/*
 * Turns the musician's text into numbers and back: scale names to semitone steps, key and note
 * names to pitches, and length lists to beats. Keys and notes share one parser for the letter and
 * its accidentals, and each caller then decides what may follow and how to fold the result.
 * Malformed text gives nullopt instead of a partial result. The only shared state is a constant
 * table of scales, so the functions can be called in any order.
 */
#include "compose/music_terms.h"

#include "platform/base/decimal.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

namespace compose {
namespace {

struct NamedScale {
    const char* name;
    std::vector<int> steps;
};

// Built on the first call and then kept. Its order is the order in which scaleNames lists the
// scales, and its names must be lower case because scaleSteps lowers the request before comparing.
const std::vector<NamedScale>& scales() {
    static const std::vector<NamedScale> table = {
        {"chromatic", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {"major", {0, 2, 4, 5, 7, 9, 11}},
        {"minor", {0, 2, 3, 5, 7, 8, 10}},
        {"harmonic-minor", {0, 2, 3, 5, 7, 8, 11}},
        {"pentatonic", {0, 2, 4, 7, 9}},
        {"minor-pentatonic", {0, 3, 5, 7, 10}},
        {"blues", {0, 3, 5, 6, 7, 10}},
        {"dorian", {0, 2, 3, 5, 7, 9, 10}},
    };
    return table;
}

std::string lower(std::string_view text) {
    std::string out(text);
    // The cast to unsigned char matters: std::tolower is undefined for negative values other than
    // EOF.
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The pitch class of a letter and its accidentals at the start of text; the rest after it.
std::optional<int> pitchClass(std::string_view text, std::string_view& rest) {
    static const int letters[] = {9, 11, 0, 2, 4, 5, 7}; // A B C D E F G
    if (text.empty())
        return std::nullopt;
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    if (letter < 'A' || letter > 'G')
        return std::nullopt;
    int pc = letters[letter - 'A'];
    std::size_t i = 1;
    // Accidentals add up, so "C##" gives 2. Only a small b counts as a flat, while the first
    // character may be a letter in either case: "bb" is B flat, 10.
    for (; i < text.size() && (text[i] == '#' || text[i] == 'b'); ++i)
        pc += text[i] == '#' ? 1 : -1;
    // Set only on success, so callers test the result before they look at rest.
    rest = text.substr(i);
    return pc; // not folded into 0..11: Cb4 is B3
}

} // namespace

std::optional<std::vector<int>> scaleSteps(std::string_view name) {
    const std::string wanted = lower(name);
    for (const auto& scale : scales())
        if (wanted == scale.name)
            return scale.steps;
    return std::nullopt;
}

std::string scaleNames() {
    std::string names;
    for (const auto& scale : scales())
        names += (names.empty() ? "" : ", ") + std::string(scale.name);
    return names;
}

std::optional<int> keyOf(std::string_view name) {
    std::string_view rest;
    auto pc = pitchClass(name, rest);
    if (!pc || !rest.empty())
        return std::nullopt;
    // The second modulo folds negatives: "Cb" arrives as -1 and becomes 11.
    return ((*pc % 12) + 12) % 12;
}

std::optional<int> noteOf(std::string_view name) {
    std::string_view rest;
    auto pc = pitchClass(name, rest);
    if (!pc || rest.empty())
        return std::nullopt;
    int octave = 0;
    auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), octave);
    // The whole remainder must be the octave, so "C4x" fails.
    if (error != std::errc{} || end != rest.data() + rest.size() || octave < -1 || octave > 9)
        return std::nullopt;
    const int note = (octave + 1) * 12 + *pc;
    // The octave check alone is not enough: "G9" is 127, but "G#9" would be 128 and "Cb-1" would
    // be -1.
    if (note < 0 || note > 127)
        return std::nullopt;
    return note;
}

std::string noteName(int note) {
    static const char* names[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    return names[((note % 12) + 12) % 12] + std::to_string(note / 12 - 1);
}

std::optional<std::vector<double>> lengthsOf(std::string_view text) {
    std::vector<double> lengths;
    while (true) {
        const std::size_t comma = text.find(',');
        // Without a comma the count is npos, which takes all the remaining text. An empty item, as
        // after a trailing comma, fails the whole list.
        const std::string_view item = text.substr(0, comma);
        const std::size_t slash = item.find('/');
        double value = 0;
        auto number = [](std::string_view digits, double& out) {
            if (digits.empty())
                return false;
            auto [end, error] =
                platform::readDecimal(digits.data(), digits.data() + digits.size(), out);
            return error == std::errc{} && end == digits.data() + digits.size() &&
                   std::isfinite(out);
        };
        if (slash == std::string_view::npos) {
            if (!number(item, value))
                return std::nullopt;
        } else {
            double top = 0, bottom = 0;
            if (!number(item.substr(0, slash), top) || !number(item.substr(slash + 1), bottom) ||
                bottom <= 0)
                return std::nullopt;
            value = top / bottom;
        }
        // Also catches a quotient that overflowed to infinity.
        if (!(value > 0) || value > 64)
            return std::nullopt;
        lengths.push_back(value);
        if (comma == std::string_view::npos)
            break;
        text = text.substr(comma + 1);
    }
    // Sorted so that a higher index means a longer length; "1,1/2,0.5" becomes 0.5, 1.
    std::sort(lengths.begin(), lengths.end());
    lengths.erase(std::unique(lengths.begin(), lengths.end()), lengths.end());
    return lengths;
}

std::vector<int> scaleNotes(const std::vector<int>& steps, int key, int low, int high) {
    std::vector<int> notes;
    // Ascending, and empty when low is above high. With key 9, note 60 is 51 semitones up, step 3,
    // so minor keeps it and major does not.
    for (int note = low; note <= high; ++note)
        if (std::find(steps.begin(), steps.end(), ((note - key) % 12 + 12) % 12) != steps.end())
            notes.push_back(note);
    return notes;
}

} // namespace compose
