/*
 * Sorts window keyboard input into host actions and the byte strings the program reads as keys.
 * Presses go through translateKeyDown and typed characters through keysOfTypedText; a press that
 * will also arrive as text yields an empty key, so that the character is not delivered twice. In
 * translateKeyDown the first match wins: the host's combinations, then Ctrl with a letter, then
 * the keypad, then the named keys. No state is kept between calls.
 */
#include "host/sdl/key_translation.h"

#include "platform/base/cp437.h"
#include "platform/base/keys.h"

namespace hostio {

namespace {

// KMOD_ALT and KMOD_CTRL each combine a left and a right bit, so a nonzero test accepts either
// key, where equality with the mask would demand both.
bool held(Uint16 modifiers, SDL_Keymod which) {
    return (modifiers & which) != 0;
}

// The keypad's second meanings, used when Num Lock is off (with it on, the digits arrive as
// text input).
platform::Text keypadKey(SDL_Keycode keycode) {
    switch (keycode) {
    case SDLK_KP_8:
        return platform::keys::up;
    case SDLK_KP_2:
        return platform::keys::down;
    case SDLK_KP_4:
        return platform::keys::left;
    case SDLK_KP_6:
        return platform::keys::right;
    case SDLK_KP_7:
        return platform::keys::home;
    case SDLK_KP_1:
        return platform::keys::end;
    case SDLK_KP_9:
        return platform::keys::pageUp;
    case SDLK_KP_3:
        return platform::keys::pageDown;
    case SDLK_KP_0:
        return platform::keys::insert;
    case SDLK_KP_PERIOD:
        return platform::keys::del;
    default:
        // Keypad Enter and the operators end here too; the caller takes an empty result as leave
        // to try namedKey.
        return {};
    }
}

platform::Text namedKey(SDL_Keycode keycode) {
    switch (keycode) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return platform::keys::enter;
    case SDLK_BACKSPACE:
        return platform::keys::backspace;
    case SDLK_ESCAPE:
        return platform::keys::escape;
    case SDLK_TAB:
        return platform::keys::tab;
    case SDLK_UP:
        return platform::keys::up;
    case SDLK_DOWN:
        return platform::keys::down;
    case SDLK_LEFT:
        return platform::keys::left;
    case SDLK_RIGHT:
        return platform::keys::right;
    case SDLK_HOME:
        return platform::keys::home;
    case SDLK_END:
        return platform::keys::end;
    case SDLK_PAGEUP:
        return platform::keys::pageUp;
    case SDLK_PAGEDOWN:
        return platform::keys::pageDown;
    case SDLK_INSERT:
        return platform::keys::insert;
    case SDLK_DELETE:
        return platform::keys::del;
    default:
        break;
    }
    // SDL numbers F1 to F12 consecutively, so the distance from F1 gives the number: F5 is 1 + 4 =
    // 5. F13 and above do not follow on from F12 and give no key.
    if (keycode >= SDLK_F1 && keycode <= SDLK_F12)
        return platform::keys::function(1 + static_cast<int>(keycode - SDLK_F1));
    return {};
}

} // namespace

KeyMeaning translateKeyDown(SDL_Keycode keycode, Uint16 modifiers) {
    bool alt = held(modifiers, KMOD_ALT);
    bool ctrl = held(modifiers, KMOD_CTRL);
    bool enter = keycode == SDLK_RETURN || keycode == SDLK_KP_ENTER;
    // Tested before namedKey, which ignores modifiers and would pass the press to the program as a
    // plain Enter.
    if (alt && enter)
        return {HostAction::ToggleFullscreen, {}};
    if (ctrl && keycode == SDLK_F5)
        return {HostAction::SaveScreenshot, {}};
    if (ctrl && keycode == SDLK_F6)
        return {HostAction::ToggleTileFrame, {}};
    if (ctrl && keycode == SDLK_F7)
        return {HostAction::TogglePause, {}};
    if (ctrl && keycode == SDLK_F8)
        return {HostAction::VolumeDown, {}};
    if (ctrl && keycode == SDLK_F9)
        return {HostAction::VolumeUp, {}};
    if (ctrl && keycode == SDLK_F10)
        return {HostAction::ToggleMute, {}};
    // With Ctrl or Alt held, F1 falls through to namedKey and reaches the program as a function
    // key.
    if (keycode == SDLK_F1 && !ctrl && !alt)
        return {HostAction::ToggleHelp, {}};
    // Ctrl+Alt is AltGr on some systems: its characters arrive as text input.
    if (ctrl && !alt && keycode >= SDLK_a && keycode <= SDLK_z)
        return {HostAction::None, platform::Text(1, static_cast<char>(1 + (keycode - SDLK_a)))};
    // With Num Lock on, the keypad digits go to namedKey, which does not list them, so the press
    // stays empty.
    if (!held(modifiers, KMOD_NUM)) {
        platform::Text key = keypadKey(keycode);
        if (!key.empty())
            return {HostAction::None, key};
    }
    return {HostAction::None, namedKey(keycode)};
}

std::vector<platform::Text> keysOfTypedText(std::string_view utf8) {
    std::vector<platform::Text> keys;
    std::size_t i = 0;
    while (i < utf8.size()) {
        // Where char is signed, a byte from 0x80 up would be negative and pass for ASCII below.
        auto lead = static_cast<unsigned char>(utf8[i]);
        int length = lead < 0x80           ? 1
                     : (lead >> 5) == 0x6  ? 2
                     : (lead >> 4) == 0xE  ? 3
                     : (lead >> 3) == 0x1E ? 4
                                           : 0;
        // A stray continuation byte has length 0; a sequence cut off by the end of the text is
        // likewise skipped byte by byte.
        if (length == 0 || i + length > utf8.size()) {
            ++i; // not the start of a whole character
            continue;
        }
        // The mask strips the length bits from the lead byte. For C3 A9 it is 0x7F >> 2 = 0x1F,
        // leaving 3; the loop then makes (3 << 6) | 0x29 = 0xE9.
        char32_t codePoint = length == 1 ? lead : lead & (0x7F >> length);
        bool wellFormed = true;
        for (int k = 1; k < length; ++k) {
            auto next = static_cast<unsigned char>(utf8[i + k]);
            if ((next & 0xC0) != 0x80) {
                wellFormed = false;
                break;
            }
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        if (!wellFormed) {
            // Only the lead byte is skipped, so in C3 41 the letter A is still read.
            ++i;
            continue;
        }
        // Advances before the filters below, whose continue would otherwise repeat the same
        // character forever.
        i += length;
        // Control characters come as key presses, never as text.
        if (codePoint < 0x20 || codePoint == 0x7F)
            continue;
        int byte = platform::unicodeToCp437(codePoint);
        if (byte >= 0)
            keys.emplace_back(1, static_cast<char>(byte));
    }
    return keys;
}

} // namespace hostio
