#include "host/common/key_script.h"

#include "platform/base/cp437.h"
#include "platform/base/keys.h"

#include <charconv>
#include <map>
#include <string>

namespace hostio {

namespace {

// Decodes one UTF-8 character at text[pos] and advances pos; false on a malformed sequence.
bool decodeUtf8(std::string_view text, std::size_t& pos, char32_t& codePoint) {
    auto lead = static_cast<unsigned char>(text[pos]);
    int extra = lead < 0x80             ? 0
                : (lead & 0xE0) == 0xC0 ? 1
                : (lead & 0xF0) == 0xE0 ? 2
                : (lead & 0xF8) == 0xF0 ? 3
                                        : -1;
    if (extra < 0 || text.size() - pos <= static_cast<std::size_t>(extra))
        return false;
    char32_t value = extra == 0 ? lead : (lead & (0x3F >> extra));
    for (int i = 1; i <= extra; ++i) {
        auto next = static_cast<unsigned char>(text[pos + i]);
        if ((next & 0xC0) != 0x80)
            return false;
        value = (value << 6) | (next & 0x3F);
    }
    pos += static_cast<std::size_t>(extra) + 1;
    codePoint = value;
    return true;
}

const std::map<std::string, platform::Text, std::less<>>& namedKeys() {
    using namespace platform::keys;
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

// Parses a non-negative number of seconds.
bool parseSeconds(std::string_view text, double& seconds) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    if (text.empty())
        return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    return ec == std::errc{} && end == text.data() + text.size() && seconds >= 0;
}

} // namespace

bool parseKeyScript(std::string_view text, std::vector<ScriptKey>& keys, std::string& error) {
    keys.clear();
    // The timing that the next key gets; {wait T} times only the first key after it T seconds
    // after its predecessor, the keys that follow it come at that same time.
    KeyTiming timing = KeyTiming::Untimed;
    double seconds = 0;
    auto addKey = [&](platform::Text key) {
        keys.push_back(ScriptKey{std::move(key), timing, seconds});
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
            std::size_t close = text.find('}', pos + 2);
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

} // namespace hostio
