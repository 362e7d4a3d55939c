/*
 * Turns a key as the browser names it into the text the program reads for it. keyTextOf tries the
 * named keys first, then takes the name as a single UTF-8 character, which becomes a control code
 * under Ctrl or a code page 437 byte otherwise. An empty text means that the key is not passed on.
 */
#include "host/web/page/key_names.h"

#include "platform/base/cp437.h"
#include "platform/base/keys.h"

#include <array>
#include <utility>

namespace hostio {

namespace {

namespace keys = platform::keys;

platform::Text namedKey(std::string_view name) {
    static const std::array<std::pair<std::string_view, platform::Text>, 14> named = {{
        {"Enter", keys::enter},
        {"Backspace", keys::backspace},
        {"Escape", keys::escape},
        {"Tab", keys::tab},
        {"ArrowUp", keys::up},
        {"ArrowDown", keys::down},
        {"ArrowLeft", keys::left},
        {"ArrowRight", keys::right},
        {"Home", keys::home},
        {"End", keys::end},
        {"PageUp", keys::pageUp},
        {"PageDown", keys::pageDown},
        {"Insert", keys::insert},
        {"Delete", keys::del},
    }};
    for (const auto& [key, text] : named)
        if (key == name)
            return text;
    // F1 to F12: "F12" gives n = 12, while "F0" and "F13" fall through to the empty text. A lone
    // "F" is too short and stays a letter.
    if (name.size() >= 2 && name.size() <= 3 && name[0] == 'F') {
        int n = 0;
        for (char digit : name.substr(1)) {
            if (digit < '0' || digit > '9')
                return {};
            n = n * 10 + (digit - '0');
        }
        if (n >= 1 && n <= 12)
            return keys::function(n);
    }
    return {};
}

// The one character of a UTF-8 key name; false when it is not exactly one.
bool singleCharacter(std::string_view utf8, char32_t& codePoint) {
    if (utf8.empty())
        return false;
    auto byte = static_cast<unsigned char>(utf8[0]);
    // The lead byte tells the length. For "è", bytes C3 A8, C3 >> 5 is 6, so 2 bytes; the mask
    // 0x1F leaves 3, and 3 << 6 | 0x28 is U+00E8.
    std::size_t length = byte < 0x80 ? 1 : (byte >> 5) == 6 ? 2 : (byte >> 4) == 14 ? 3 : 4;
    if (utf8.size() != length)
        return false;
    codePoint = length == 1 ? byte : byte & (0x3F >> (length - 1));
    for (std::size_t i = 1; i < length; ++i)
        codePoint = codePoint << 6 | (static_cast<unsigned char>(utf8[i]) & 0x3F);
    return true;
}

} // namespace

platform::Text keyTextOf(std::string_view browserKey, Modifiers modifiers) {
    if (modifiers == Modifiers::Alt)
        return {};
    // Before the Ctrl case, so Ctrl with a named key gives the same text as the key alone.
    if (platform::Text named = namedKey(browserKey); !named.empty())
        return named;
    char32_t codePoint = 0;
    // Also drops names not in the table: "Shift" starts with a one-byte character but is five
    // bytes long.
    if (!singleCharacter(browserKey, codePoint))
        return {};
    if (modifiers == Modifiers::Ctrl) {
        // Both cases of a letter give the same code, as Shift or Caps Lock may be on: 'c' and 'C'
        // both give 3.
        if (codePoint >= 'a' && codePoint <= 'z')
            return platform::Text(1, static_cast<char>(codePoint - 'a' + 1));
        if (codePoint >= 'A' && codePoint <= 'Z')
            return platform::Text(1, static_cast<char>(codePoint - 'A' + 1));
        return {};
    }
    int byte = platform::unicodeToCp437(codePoint);
    // Below the space the code page's bytes are control codes, typed only as named keys.
    if (byte < 0x20 || byte == 0x7F)
        return {};
    return platform::Text(1, static_cast<char>(byte));
}

} // namespace hostio
