#pragma once
// The real binary in a window under a private Xvfb, driven as a user would drive it: each key
// is typed only once the program shows that it waits for it (the prompt on the screen, the
// picture, the playing tile in the title), never on a fixed pace. When a test fails, its
// evidence is kept in window-failures/SUITE.TEST/ under the test's working folder: the
// program's standard error, the keys sent (with their times), the tone log so far and a
// screenshot of the window.

#include "support/process.h"
#include "util/png_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace testing_support {

bool toolAvailable(const std::string& name);

// A private X server for one test: it picks a free display itself (no race with other tests
// starting servers), keeps its state when its last client goes, and has no key repeat (a key
// xdotool presses and releases arrives once, however long a busy computer holds xdotool).
class XSession {
  public:
    explicit XSession(const std::filesystem::path& logDirectory);
    bool ready() const { return !display_.empty(); }
    const std::string& display() const { return display_; }
    // Runs an X client on this display within a bound (exit status 124 or 137: it was ended).
    ProcessResult x(const std::string& commandLine) const;
    // An X client that only reads the server's state: asked again when the bound ended it.
    ProcessResult query(const std::string& commandLine) const;

  private:
    std::string display_;
    std::unique_ptr<BackgroundProcess> server_;
};

// A mode 13 memory-image picture: four quadrants of colours 1, 2, 4 and 14.
std::vector<unsigned char> quadrantPicture();

struct Rgb {
    int r = 0, g = 0, b = 0;
};
Rgb pixelOf(const hostio::RgbaImage& image, int x, int y);
// Where pixel (x, y) of an emulated screen of that size appears in a window screenshot.
std::pair<int, int> windowPoint(const hostio::RgbaImage& shot, int screenWidth, int screenHeight,
                                double x, double y);

// The 25 rows of a text-mode screen saved at its own resolution (cells of 8 or 9 by 16
// pixels), in code page 437: each cell's character found by its glyph; '?' where none
// matches. Empty for a screen that is not a text screen.
std::vector<std::string> screenTextOf(const hostio::RgbaImage& screen);

// Environment entries for the program under a sanitizer (see the .cpp).
std::vector<std::string> childSanitizerOptions();

class WindowRunTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Starts pelundo3 in the window with the tone log and the WAV recorded, and extra
    // arguments; the sound goes to SDL's disk driver unless `sound` names other environment
    // entries. Waits for the window titled PELUNDO3 and gives it the focus.
    void start(std::vector<std::string> sound = {}, const std::vector<std::string>& args = {});

    // Waits for a window titled PELUNDO3 (another than `notThis`) and gives it the focus.
    void findWindow(const std::string& notThis = {});

    // One xdotool command (for example "key Return" or "type 13"), logged with its time.
    void send(const std::string& xdotoolArgs);

    hostio::RgbaImage screenshot();
    // Takes screenshots until one satisfies the condition; false after timeout.
    bool eventuallyShows(const std::function<bool(const hostio::RgbaImage&)>& condition,
                         std::chrono::milliseconds timeout = std::chrono::seconds(20));

    // Ctrl+F5, and the emulated screen it saved (never the window's overlays); empty when no
    // file came.
    hostio::RgbaImage savedScreen();
    std::filesystem::path lastSavedScreen() const;
    // Waits until the text screen shows text (code page 437) somewhere on one row.
    bool waitForText(const std::string& text,
                     std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // Waits for the prompt, types the answer, waits until it is echoed after the prompt, then
    // presses Enter. Fails the test (with the screen's text) when a step does not come.
    void answer(const std::string& prompt, const std::string& text);
    // Waits until the window title matches; the last title seen is left in lastTitle().
    bool waitForTitle(const std::regex& title,
                      std::chrono::milliseconds timeout = std::chrono::seconds(30));
    const std::string& lastTitle() const { return lastTitle_; }
    std::string title();

    // From the start: mode 13, its notice, the picture (shown in the window), the settings
    // 0 A S L R R S, the key help and the restored picture, until the first tile plays.
    void playToTheFirstTile();
    // Presses keys until the program ends; its exit status, or nothing.
    std::optional<int> finishTheRun();

    std::string log() const;
    std::string screenTextNow();

    ScratchDirectory dir_;
    std::filesystem::path work_;
    std::unique_ptr<XSession> session_;
    std::unique_ptr<BackgroundProcess> program_;
    std::string window_;

  private:
    void keepEvidence();

    std::chrono::steady_clock::time_point started_;
    int screensSaved_ = 0;
    std::string lastTitle_;
    std::vector<std::string> lastScreenText_;
};

// Whether the window shows the quadrant picture (the test picture in mode 13).
bool showsQuadrants(const hostio::RgbaImage& shot);
// Whether the title rows of the start text screen show light text.
bool brightTextNearTheTop(const hostio::RgbaImage& shot);

} // namespace testing_support
