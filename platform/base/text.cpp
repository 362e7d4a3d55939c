/*
 * Converts code page 437 text byte by byte. Upper-casing touches the ASCII letters only; the UTF-8
 * form looks up bytes from 0x80 in the Unicode table and passes the result to the encoder, which
 * picks one to four bytes by the code point's size.
 */
#include "platform/base/text.h"

#include "platform/base/cp437.h"

namespace platform {

Text upperCase(std::string_view text) {
    Text upper(text);
    for (char& byte : upper)
        if (byte >= 'a' && byte <= 'z')
            byte = static_cast<char>(byte - 'a' + 'A');
    return upper;
}

std::string cp437ToUtf8(std::string_view cp437) {
    std::string utf8;
    // A lower bound: bytes from 0x80 up take two or three bytes each.
    utf8.reserve(cp437.size());
    for (char byte : cp437) {
        auto code = static_cast<std::uint8_t>(byte);
        if (code < 0x80) // ASCII and the control bytes pass through
            utf8 += byte;
        else
            appendUtf8(utf8, cp437ToUnicode(code));
    }
    return utf8;
}

void appendUtf8(std::string& out, char32_t codePoint) {
    auto put = [&out](unsigned value) { out += static_cast<char>(value); };
    if (codePoint < 0x80) {
        put(codePoint);
    } else if (codePoint < 0x800) {
        // U+00E9 gives 0xC3 0xA9.
        put(0xC0 | (codePoint >> 6));
        put(0x80 | (codePoint & 0x3F));
    } else if (codePoint >= 0xD800 && codePoint < 0xE000) {
        // Recurses once only, as U+FFFD lands in the three-byte branch below.
        appendUtf8(out, U'\uFFFD'); // a lone surrogate has no UTF-8 form
    } else if (codePoint < 0x10000) {
        put(0xE0 | (codePoint >> 12));
        put(0x80 | ((codePoint >> 6) & 0x3F));
        put(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x110000) {
        put(0xF0 | (codePoint >> 18));
        put(0x80 | ((codePoint >> 12) & 0x3F));
        put(0x80 | ((codePoint >> 6) & 0x3F));
        put(0x80 | (codePoint & 0x3F));
    } else {
        appendUtf8(out, U'\uFFFD');
    }
}

} // namespace platform
