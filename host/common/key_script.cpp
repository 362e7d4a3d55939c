/*
 * Parses key-script text and stores the keys compactly. One scanner walks the text, keeps the
 * timing in force and hands each key to a callback; the public parsers differ in what their
 * callbacks do: count, fill a KeyScript or fill a vector. KeyScript splits a key into a 16-bit
 * code and, where the timing changes, a separate entry, and joins the two again when a key is read
 * by index. The scanner hands out keys before it has seen the whole text, so its callers must
 * discard those of a script refused later on.
 */
#include "host/common/key_script.h"

#include "platform/base/cp437.h"
#include "platform/base/decimal.h"
#include "platform/base/keys.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <map>
#include <string>

namespace hostio {

namespace {

// Decodes one UTF-8 character at text[pos] and advances pos; false on any sequence that is not
// UTF-8: a stray or missing continuation byte, an overlong form (C0 AF is not "/"), a surrogate,
// or a value past U+10FFFF.
bool decodeUtf8(std::string_view text, std::size_t& pos, char32_t& codePoint) {
    auto lead = static_cast<unsigned char>(text[pos]);
    int extra = lead < 0x80             ? 0
                : (lead & 0xE0) == 0xC0 ? 1
                : (lead & 0xF0) == 0xE0 ? 2
                : (lead & 0xF8) == 0xF0 ? 3
                                        : -1;
    // The bytes left must outnumber the continuation bytes, so the loop below cannot read past the
    // end.
    if (extra < 0 || text.size() - pos <= static_cast<std::size_t>(extra))
        return false;
    // The mask keeps the lead byte's payload: five bits of a two-byte form, four of three, three
    // of four. C3 A8 gives 3, then 3 * 64 + 0x28 = 0xE8.
    char32_t value = extra == 0 ? lead : (lead & (0x3F >> extra));
    for (int i = 1; i <= extra; ++i) {
        auto next = static_cast<unsigned char>(text[pos + i]);
        if ((next & 0xC0) != 0x80)
            return false;
        value = (value << 6) | (next & 0x3F);
    }
    // Indexed by the count of continuation bytes: the smallest value that needs that many. E0 82
    // A9 decodes to 0xA9, below 0x800, and is refused.
    static constexpr char32_t shortest[] = {0, 0x80, 0x800, 0x10000};
    if (value < shortest[extra] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return false;
    pos += static_cast<std::size_t>(extra) + 1;
    codePoint = value;
    return true;
}

const std::map<std::string, platform::Text, std::less<>>& namedKeys() {
    using namespace platform::keys;
    // Built on the first call and shared afterwards; the transparent comparison lets a string_view
    // token be looked up without making a string.
    static const std::map<std::string, platform::Text, std::less<>> names = [] {
        std::map<std::string, platform::Text, std::less<>> m{
            {"Enter", enter},  {"Esc", escape},  {"Backspace", backspace},
            {"Tab", tab},      {"Space", " "},   {"Left", left},
            {"Right", right},  {"Up", up},       {"Down", down},
            {"Home", home},    {"End", end},     {"Ins", insert},
            {"Del", del},      {"PgUp", pageUp}, {"PgDn", pageDown},
            {"Ctrl+C", ctrlC}, {"{", "{"},       {"}", "}"},
        };
        for (int n = 1; n <= 12; ++n)
            m.emplace("F" + std::to_string(n), function(n));
        return m;
    }();
    return names;
}

// Parses a number of seconds from 0 to maxScriptSeconds written as a plain decimal (digits,
// a point, an exponent): no sign (so no -0), no infinity, no NaN, no hexadecimal.
bool parseSeconds(std::string_view text, double& seconds) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    // The first character is tested here so that a sign, "inf" or "nan" is refused whatever
    // readDecimal accepts.
    if (text.empty() || !((text.front() >= '0' && text.front() <= '9') || text.front() == '.'))
        return false;
    auto [end, ec] = platform::readDecimal(text.data(), text.data() + text.size(), seconds);
    return ec == std::errc{} && end == text.data() + text.size() && seconds >= 0 &&
           seconds <= maxScriptSeconds;
}

// Every key of the script goes to sink(key, timing, seconds); false with a reason on an error.
template <typename Sink> bool parseInto(std::string_view text, Sink&& sink, std::string& error) {
    // The timing that the next key gets; {wait T} times only the first key after it T seconds
    // after its predecessor, the keys that follow it come at that same time.
    KeyTiming timing = KeyTiming::Untimed;
    double seconds = 0;
    auto addKey = [&](const platform::Text& key) {
        sink(key, timing, seconds);
        // In "{wait 2}ab", a gets 2 seconds and b gets 0. An {at T} keeps its seconds for the keys
        // that follow.
        if (timing == KeyTiming::AfterPrevious)
            seconds = 0;
    };
    std::size_t pos = 0;
    int line = 1;
    while (pos < text.size()) {
        char c = text[pos];
        if (c == '\n') {
            ++line;
            ++pos;
            continue;
        }
        if (c == '\r' || c == '\t') {
            ++pos;
            continue;
        }
        if (c == '{') {
            // "{{}" and "{}}" are the braces themselves.
            std::size_t close = text.find('}', pos + 1);
            // In "{}}" the first closing brace is the key itself, not the end of the token;
            // without this step the token would be empty and refused.
            if (text.compare(pos, 3, "{}}") == 0)
                close = pos + 2;
            if (close == std::string_view::npos) {
                error = "key script line " + std::to_string(line) + ": unclosed '{'";
                return false;
            }
            std::string_view token = text.substr(pos + 1, close - pos - 1);
            pos = close + 1;
            if (auto named = namedKeys().find(token); named != namedKeys().end()) {
                addKey(named->second);
                continue;
            }
            double tokenSeconds = 0;
            if (token.starts_with("at ") && parseSeconds(token.substr(3), tokenSeconds)) {
                timing = KeyTiming::At;
                seconds = tokenSeconds;
                continue;
            }
            if (token.starts_with("wait ") && parseSeconds(token.substr(5), tokenSeconds)) {
                timing = KeyTiming::AfterPrevious;
                seconds = tokenSeconds;
                continue;
            }
            // Reached when the word fits but its number was refused, so the reason speaks of the
            // time and not of an unknown token.
            if (token.starts_with("at ") || token.starts_with("wait ")) {
                error = "key script line " + std::to_string(line) + ": {" + std::string(token) +
                        "} needs a time from 0 to 10000000 seconds";
                return false;
            }
            if (token == "untimed") {
                timing = KeyTiming::Untimed;
                seconds = 0;
                continue;
            }
            error = "key script line " + std::to_string(line) + ": unknown token {" +
                    std::string(token) + "}";
            return false;
        }
        char32_t codePoint = 0;
        if (!decodeUtf8(text, pos, codePoint)) {
            error = "key script line " + std::to_string(line) + ": not UTF-8 text";
            return false;
        }
        int byte = platform::unicodeToCp437(codePoint);
        if (byte < 0) {
            error =
                "key script line " + std::to_string(line) + ": a character outside code page 437";
            return false;
        }
        addKey(platform::Text(1, static_cast<char>(byte)));
    }
    return true;
}

// Packs a key text into 16 bits: a one-byte key keeps its value, an extended one sets bit 8 above
// its second byte, so NUL, 0x3B becomes 0x13B. The first byte of a two-byte text is not kept, so
// it must be NUL.
std::uint16_t codeOf(const platform::Text& key) {
    if (key.size() == 2)
        return static_cast<std::uint16_t>(0x100 | static_cast<unsigned char>(key[1]));
    return static_cast<unsigned char>(key[0]);
}

// The inverse of codeOf: 0x13B gives back NUL, 0x3B.
platform::Text keyOf(std::uint16_t code) {
    if (code >= 0x100)
        return platform::Text{'\0', static_cast<char>(code & 0xFF)};
    return platform::Text(1, static_cast<char>(code));
}

} // namespace

KeyScript::KeyScript(const std::vector<ScriptKey>& keys) {
    // Goes through add so that equal timings in a row share one entry.
    for (const ScriptKey& key : keys)
        add(key.key, key.timing, key.seconds);
}

ScriptKey KeyScript::operator[](std::size_t index) const {
    ScriptKey key{keyOf(codes_[index]), KeyTiming::Untimed, 0};
    // Finds the first change past index; the one before it holds. With changes at keys 3 and 7,
    // index 5 takes the change at 3, while index 2 has none before it and stays untimed. The
    // search relies on add appending changes in key order.
    auto after = std::upper_bound(
        changes_.begin(), changes_.end(), index,
        [](std::size_t i, const TimingChange& change) { return i < change.firstKey; });
    if (after != changes_.begin()) {
        key.timing = std::prev(after)->timing;
        key.seconds = std::prev(after)->seconds;
    }
    return key;
}

void KeyScript::add(const platform::Text& key, KeyTiming timing, double seconds) {
    // No entry at all means that every key so far is untimed. For "a{wait 2}bcd", b adds an entry
    // with 2 seconds, c one with 0, and d shares c's.
    const bool sameAsBefore =
        changes_.empty() ? timing == KeyTiming::Untimed
                         : changes_.back().timing == timing && changes_.back().seconds == seconds;
    // Must come before the key is appended: codes_.size() is still the new key's index.
    if (!sameAsBefore)
        changes_.push_back({static_cast<std::uint32_t>(codes_.size()), timing, seconds});
    codes_.push_back(codeOf(key));
}

void KeyScript::clear() {
    codes_.clear();
    changes_.clear();
}

bool parseKeyScript(std::string_view text, KeyScript& keys, std::string& error) {
    keys.clear();
    // Counted first, so that the keys take exactly the room they need.
    std::size_t count = 0;
    // This pass also finds any error while keys is still empty, so a refused script leaves nothing
    // behind.
    if (!parseInto(
            text, [&](const platform::Text&, KeyTiming, double) { ++count; }, error))
        return false;
    keys.reserve(count);
    return parseInto(
        text,
        [&](const platform::Text& key, KeyTiming timing, double seconds) {
            keys.add(key, timing, seconds);
        },
        error);
}

bool parseKeyScript(std::string_view text, std::vector<ScriptKey>& keys, std::string& error) {
    keys.clear();
    if (parseInto(
            text,
            [&](const platform::Text& key, KeyTiming timing, double seconds) {
                keys.push_back(ScriptKey{key, timing, seconds});
            },
            error))
        return true;
    keys.clear(); // a refused script gives no keys
    return false;
}

} // namespace hostio
