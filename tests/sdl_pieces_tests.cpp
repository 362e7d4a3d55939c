// The desktop front end's pure pieces: fitting the screen into the window, the keys, the ring
// between the program and the audio callback, screenshot names, the kept settings and the
// English help.

// Built with the SDL front end only (PELUNDO3_HAVE_SDL).
#ifdef PELUNDO3_HAVE_SDL

#include "host/common/english_guide.h"
#include "host/common/screen_scaling.h"
#include "host/sdl/event_ring.h"
#include "host/sdl/help_overlay.h"
#include "host/sdl/key_translation.h"
#include "host/sdl/screenshot_file.h"
#include "host/sdl/window_settings.h"
#include "platform/console/keyboard.h"
#include "support/process.h"
#include "util/png_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing_support::ScratchDirectory;

// ---------------------------------------------------------------------------------------------
// Fitting the emulated screen into the window.

struct FitCase {
    int screenWidth, screenHeight, outputWidth, outputHeight;
    hostio::ScreenRect expected;
};

TEST(ScreenFitting, WholeFactorsWhenTheyGiveFourToThreeAndFillTheWindow) {
    const FitCase cases[] = {
        // 640x480 at exactly twice its size.
        {640, 480, 1280, 960, {0, 0, 1280, 960}},
        // 320x200 at 5x6 gives exactly 1600x1200.
        {320, 200, 1600, 1200, {0, 0, 1600, 1200}},
        // ...centred in a wider window.
        {320, 200, 1920, 1200, {160, 0, 1600, 1200}},
        // No whole factors fit well: the largest 4:3 rectangle, drawn nearest-neighbour.
        {320, 200, 1280, 960, {0, 0, 1280, 960}},
        {640, 350, 1280, 1024, {0, 32, 1280, 960}},
        {720, 400, 800, 800, {0, 100, 800, 600}},
        {640, 200, 1000, 600, {100, 0, 800, 600}},
        // A window smaller than the screen still shows all of it, at 4:3.
        {640, 480, 320, 240, {0, 0, 320, 240}},
        // Degenerate sizes give nothing rather than a negative rectangle.
        {0, 0, 640, 480, {0, 0, 0, 0}},
        {320, 200, 0, 480, {0, 0, 0, 0}},
    };
    for (const FitCase& c : cases) {
        hostio::ScreenRect got =
            hostio::fitScreen(c.screenWidth, c.screenHeight, c.outputWidth, c.outputHeight);
        EXPECT_EQ(got, c.expected) << c.screenWidth << "x" << c.screenHeight << " in "
                                   << c.outputWidth << "x" << c.outputHeight << ": got " << got.x
                                   << "," << got.y << " " << got.width << "x" << got.height;
    }
}

TEST(ScreenFitting, AlwaysFourToThreeInsideTheOutputForEveryMode) {
    const std::pair<int, int> screens[] = {{320, 200}, {640, 200}, {720, 348}, {640, 400},
                                           {640, 350}, {640, 480}, {720, 400}};
    for (auto [width, height] : screens) {
        for (int outputWidth = 300; outputWidth <= 2600; outputWidth += 97) {
            for (int outputHeight = 240; outputHeight <= 1700; outputHeight += 89) {
                hostio::ScreenRect r = hostio::fitScreen(width, height, outputWidth, outputHeight);
                ASSERT_GE(r.x, 0);
                ASSERT_GE(r.y, 0);
                ASSERT_LE(r.x + r.width, outputWidth);
                ASSERT_LE(r.y + r.height, outputHeight);
                double aspect = static_cast<double>(r.width) / r.height;
                ASSERT_NEAR(aspect, 4.0 / 3.0, 4.0 / 3.0 * 0.011)
                    << width << "x" << height << " in " << outputWidth << "x" << outputHeight;
                // It fills the window in one direction, or nearly (a whole-factor fit).
                ASSERT_TRUE(r.width >= 0.9 * outputWidth - 1 || r.height >= 0.9 * outputHeight - 1);
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Keys pressed in the window.

TEST(KeyTranslation, NamedKeysGiveThePcKeyTexts) {
    const std::pair<SDL_Keycode, platform::Text> cases[] = {
        {SDLK_RETURN, "\r"},
        {SDLK_KP_ENTER, "\r"},
        {SDLK_BACKSPACE, "\b"},
        {SDLK_ESCAPE, "\x1b"},
        {SDLK_TAB, "\t"},
        {SDLK_UP, std::string("\0\x48", 2)},
        {SDLK_DOWN, std::string("\0\x50", 2)},
        {SDLK_LEFT, std::string("\0\x4B", 2)},
        {SDLK_RIGHT, std::string("\0\x4D", 2)},
        {SDLK_HOME, std::string("\0\x47", 2)},
        {SDLK_END, std::string("\0\x4F", 2)},
        {SDLK_PAGEUP, std::string("\0\x49", 2)},
        {SDLK_PAGEDOWN, std::string("\0\x51", 2)},
        {SDLK_INSERT, std::string("\0\x52", 2)},
        {SDLK_DELETE, std::string("\0\x53", 2)},
        {SDLK_F2, std::string("\0\x3C", 2)},
        {SDLK_F10, std::string("\0\x44", 2)},
        {SDLK_F11, std::string("\0\x85", 2)},
        {SDLK_F12, std::string("\0\x86", 2)},
        // Keys with characters arrive as text input instead.
        {SDLK_a, ""},
        {SDLK_SLASH, ""},
        {SDLK_SPACE, ""},
    };
    for (const auto& [keycode, text] : cases) {
        hostio::KeyMeaning meaning = hostio::translateKeyDown(keycode, KMOD_NUM);
        EXPECT_EQ(meaning.action, hostio::HostAction::None) << SDL_GetKeyName(keycode);
        EXPECT_EQ(meaning.key, text) << SDL_GetKeyName(keycode);
    }
}

TEST(KeyTranslation, CtrlLettersGiveControlCodesAndHostKeysStayWithTheHost) {
    EXPECT_EQ(hostio::translateKeyDown(SDLK_c, KMOD_LCTRL).key, "\x03");
    EXPECT_EQ(hostio::translateKeyDown(SDLK_a, KMOD_RCTRL).key, "\x01");
    EXPECT_EQ(hostio::translateKeyDown(SDLK_z, KMOD_LCTRL).key, "\x1a");
    // Ctrl+Alt is AltGr on some systems: its character comes as text.
    EXPECT_EQ(hostio::translateKeyDown(SDLK_c, KMOD_LCTRL | KMOD_RALT).key, "");

    hostio::KeyMeaning fullscreen = hostio::translateKeyDown(SDLK_RETURN, KMOD_LALT);
    EXPECT_EQ(fullscreen.action, hostio::HostAction::ToggleFullscreen);
    EXPECT_EQ(fullscreen.key, "");
    hostio::KeyMeaning shot = hostio::translateKeyDown(SDLK_F5, KMOD_LCTRL);
    EXPECT_EQ(shot.action, hostio::HostAction::SaveScreenshot);
    EXPECT_EQ(shot.key, "");
    // F5 alone is the program's.
    EXPECT_EQ(hostio::translateKeyDown(SDLK_F5, KMOD_NONE).key, std::string("\0\x3F", 2));

    // The window's own keys: none gives the program a key.
    const std::pair<hostio::KeyMeaning, hostio::HostAction> hostKeys[] = {
        {hostio::translateKeyDown(SDLK_F6, KMOD_RCTRL), hostio::HostAction::ToggleTileFrame},
        {hostio::translateKeyDown(SDLK_F7, KMOD_LCTRL), hostio::HostAction::TogglePause},
        {hostio::translateKeyDown(SDLK_F8, KMOD_LCTRL), hostio::HostAction::VolumeDown},
        {hostio::translateKeyDown(SDLK_F9, KMOD_LCTRL), hostio::HostAction::VolumeUp},
        {hostio::translateKeyDown(SDLK_F10, KMOD_LCTRL), hostio::HostAction::ToggleMute},
        {hostio::translateKeyDown(SDLK_F1, KMOD_NONE), hostio::HostAction::ToggleHelp},
    };
    for (const auto& [meaning, action] : hostKeys) {
        EXPECT_EQ(meaning.action, action);
        EXPECT_EQ(meaning.key, "");
    }
    // Without Ctrl they are the program's function keys.
    EXPECT_EQ(hostio::translateKeyDown(SDLK_F7, KMOD_NONE).key, std::string("\0\x41", 2));
    EXPECT_EQ(hostio::translateKeyDown(SDLK_F10, KMOD_NONE).key, std::string("\0\x44", 2));
}

TEST(KeyTranslation, KeypadGivesItsSecondMeaningsOnlyWithoutNumLock) {
    EXPECT_EQ(hostio::translateKeyDown(SDLK_KP_8, KMOD_NONE).key, platform::keys::up);
    EXPECT_EQ(hostio::translateKeyDown(SDLK_KP_PERIOD, KMOD_NONE).key, platform::keys::del);
    EXPECT_EQ(hostio::translateKeyDown(SDLK_KP_8, KMOD_NUM).key, "");
}

TEST(KeyTranslation, TypedTextBecomesCodePage437Keys) {
    const std::pair<std::string, std::vector<platform::Text>> cases[] = {
        {"13", {"1", "3"}},
        {"/", {"/"}},
        {" ", {" "}},
        {"ò", {"\x95"}},
        {"à", {"\x85"}},
        {"è", {"\x8A"}},
        {"ù", {"\x97"}},
        {"é", {"\x82"}},
        {"ì", {"\x8D"}},
        {"°", {"\xF8"}},
        {"aè", {"a", "\x8A"}},
        // Characters code page 437 lacks give no key; neither does malformed UTF-8.
        {"€", {}},
        {"\xC3", {}},
        {"\xC3x", {"x"}},
        {"\x80z", {"z"}},
        // Control characters come as key presses, never as text.
        {"\r\x7f", {}},
    };
    for (const auto& [utf8, keys] : cases)
        EXPECT_EQ(hostio::keysOfTypedText(utf8), keys) << utf8;
}

// ---------------------------------------------------------------------------------------------
// The ring between the program thread and the audio callback.

TEST(EventRing, KeepsOrderAndRefusesWhenFull) {
    hostio::EventRing<int, 4> ring;
    EXPECT_FALSE(ring.pop());
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(ring.push(i));
    EXPECT_FALSE(ring.push(99));
    EXPECT_EQ(ring.pop(), 0);
    EXPECT_TRUE(ring.push(4));
    for (int i = 1; i <= 4; ++i)
        EXPECT_EQ(ring.pop(), i);
    EXPECT_FALSE(ring.pop());
}

TEST(EventRing, HandsEveryValueAcrossThreadsInOrder) {
    hostio::EventRing<std::uint64_t, 64> ring;
    constexpr std::uint64_t total = 200000;
    std::thread producer([&] {
        for (std::uint64_t i = 0; i < total;)
            if (ring.push(i))
                ++i;
    });
    std::uint64_t expected = 0;
    while (expected < total) {
        if (auto value = ring.pop()) {
            ASSERT_EQ(*value, expected);
            ++expected;
        }
    }
    producer.join();
}

// ---------------------------------------------------------------------------------------------
// Screenshots.

TEST(Screenshot, TakesTheNextFreeNumberAndNeverReplacesAFile) {
    ScratchDirectory dir;
    hostio::RgbaImage image{2, 1, {0xFF0000FFu, 0xFF00FF00u}};
    testing_support::writeFileBytes(dir / "pelundo3-0001.png", {'k', 'e', 'e', 'p'});
    testing_support::writeFileBytes(dir / "pelundo3-0003.png", {'k', 'e', 'e', 'p'});
    std::string error;
    auto first = hostio::saveNumberedScreenshot(dir.path(), image, error);
    auto second = hostio::saveNumberedScreenshot(dir.path(), image, error);
    ASSERT_TRUE(first && second) << error;
    EXPECT_EQ(first->filename(), "pelundo3-0002.png");
    EXPECT_EQ(second->filename(), "pelundo3-0004.png");
    EXPECT_EQ(testing_support::readFileText(dir / "pelundo3-0001.png"), "keep");
    EXPECT_EQ(testing_support::readFileText(dir / "pelundo3-0003.png"), "keep");
    hostio::RgbaImage back;
    ASSERT_TRUE(hostio::readPng(*first, back, error)) << error;
    EXPECT_EQ(back.width, 2);
    EXPECT_EQ(back.pixels, image.pixels);
    // Nothing else is left in the directory.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 4);
}

TEST(Screenshot, ReportsAnUnwritableDirectory) {
    hostio::RgbaImage image{1, 1, {0xFF000000u}};
    std::string error;
    EXPECT_FALSE(hostio::saveNumberedScreenshot("/nonexistent/dir", image, error));
    EXPECT_FALSE(error.empty());
}

// ---------------------------------------------------------------------------------------------
// The settings kept between runs.

TEST(WindowSettings, ReadsWhatItWroteAndIgnoresWhatItDoesNotKnow) {
    const std::pair<std::string, hostio::WindowSettings> cases[] = {
        {"volume=7\nmuted=1\n", {7, true}},
        {"", {10, false}},
        // Out of range, malformed or unknown: the default stays.
        {"volume=11\nmuted=yes\n", {10, false}},
        {"volume=-3\nvolume=\nvolume=99999999999999999999\n", {10, false}},
        {"colour=red\nvolume=0\n", {0, false}},
        {"volume=4", {4, false}}, // no final line break
    };
    for (const auto& [text, settings] : cases)
        EXPECT_EQ(hostio::parseWindowSettings(text), settings) << text;
    EXPECT_EQ(hostio::parseWindowSettings(hostio::formatWindowSettings({3, true})),
              (hostio::WindowSettings{3, true}));
}

TEST(WindowSettings, LiveInTheUsersConfigFolderAndAreWrittenWhole) {
    ScratchDirectory dir;
    const char* savedConfig = std::getenv("XDG_CONFIG_HOME");
    std::string restore = savedConfig ? savedConfig : "";
    setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
    auto path = hostio::windowSettingsPath();
    // A relative XDG_CONFIG_HOME is not a config folder: HOME's is used.
    setenv("XDG_CONFIG_HOME", "relative", 1);
    auto fallback = hostio::windowSettingsPath();
    if (savedConfig)
        setenv("XDG_CONFIG_HOME", restore.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, dir / "pelundo3" / "window.conf");
    if (fallback) {
        EXPECT_EQ(fallback->parent_path().parent_path().filename(), ".config");
    }

    EXPECT_EQ(hostio::loadWindowSettings(*path), hostio::WindowSettings{}); // none yet
    std::string reason;
    ASSERT_TRUE(hostio::saveWindowSettings(*path, {6, false}, reason)) << reason;
    EXPECT_EQ(hostio::loadWindowSettings(*path), (hostio::WindowSettings{6, false}));
    EXPECT_EQ(std::distance(fs::directory_iterator(path->parent_path()), fs::directory_iterator()),
              1); // no temporary file left
    // A folder where the file should be cannot be written: said, not thrown.
    fs::path blocked = dir / "blocked" / "window.conf";
    fs::create_directories(blocked);
    EXPECT_FALSE(hostio::saveWindowSettings(blocked, {6, false}, reason));
    EXPECT_FALSE(reason.empty());
}

// ---------------------------------------------------------------------------------------------
// The English help over the screen.

TEST(HelpOverlay, SaysTheQuestionTheKeysAndTheSoundInLinesThatFit) {
    hostio::EnglishGuide guide;
    guide.consoleOutput("Colore del SILENZIO (sfondo): ");
    std::vector<std::string> lines = hostio::helpLines({guide.step(), false, true, false, 7});
    std::string all;
    for (const std::string& line : lines) {
        EXPECT_LE(line.size(), static_cast<std::size_t>(hostio::helpColumns)) << line;
        all += line + " ";
    }
    EXPECT_NE(all.find("Colour of SILENCE"), std::string::npos) << all;
    EXPECT_NE(all.find("Ctrl+F7"), std::string::npos) << all;
    EXPECT_NE(all.find("volume 70%, paused"), std::string::npos) << all;
    EXPECT_NE(all.find("when the music plays"), std::string::npos) << all;

    hostio::RgbaImage panel = hostio::helpPanel(lines);
    EXPECT_EQ(panel.height, static_cast<int>(lines.size() + 1) * 16);
    EXPECT_LE(panel.width, (hostio::helpColumns + 2) * 8);
    // Light glyph pixels on the panel, and nothing past its edges.
    std::size_t lit = 0;
    for (std::uint32_t pixel : panel.pixels)
        lit += pixel == 0xFFFFFFFFu;
    EXPECT_GT(lit, 1000u);
    EXPECT_EQ(panel.pixels.size(), static_cast<std::size_t>(panel.width) * panel.height);
}

} // namespace

#endif // PELUNDO3_HAVE_SDL
