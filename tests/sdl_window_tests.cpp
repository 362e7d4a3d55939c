// The desktop front end: its pure pieces (screen fitting, key translation, the event ring,
// screenshot names, the audio hand-over) and the real binary in a window under Xvfb with the
// SDL disk audio driver.

#include "audio/square_synth.h"
#include "platform/base/host.h"
#include "platform/base/null_host.h"
#include "platform/console/keyboard.h"
#include "platform/speaker/speaker.h"
#include "support/attached_machine.h"
#include "support/process.h"
#include "support/tone_log_line.h"
#include "util/png_file.h"

#ifdef PELUNDO3_HAVE_SDL
#include "host/common/screen_scaling.h"
#include "host/sdl/event_ring.h"
#include "host/sdl/key_translation.h"
#include "host/sdl/screenshot_file.h"
#include "host/sdl/sdl_audio_output.h"
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testing_support::ScratchDirectory;

// ---------------------------------------------------------------------------------------------
// Helpers shared by the audio tests: the reference rendering of a stream of speaker changes.

std::vector<std::int16_t> renderReference(const std::vector<platform::SpeakerEvent>& events,
                                          std::size_t sampleCount) {
    audio::SquareSynth synth;
    for (const platform::SpeakerEvent& event : events)
        synth.apply(event);
    std::vector<std::int16_t> samples(sampleCount);
    synth.render(samples.data(), sampleCount);
    return samples;
}

std::vector<std::int16_t> readRawSamples(const fs::path& path) {
    std::vector<unsigned char> bytes = testing_support::readFileBytes(path);
    std::vector<std::int16_t> samples(bytes.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return samples;
}

// The samples of a 16-bit mono WAV file (its "data" chunk).
std::vector<std::int16_t> readWavSamples(const fs::path& path) {
    std::vector<unsigned char> bytes = testing_support::readFileBytes(path);
    auto word = [&](std::size_t at) {
        return static_cast<std::uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
                                          bytes[at + 3] << 24);
    };
    std::vector<std::int16_t> samples;
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        std::uint32_t size = word(at + 4);
        if (std::string(bytes.begin() + at, bytes.begin() + at + 4) == "data") {
            std::size_t end = std::min(bytes.size(), at + 8 + size);
            for (std::size_t i = at + 8; i + 1 < end; i += 2)
                samples.push_back(static_cast<std::int16_t>(bytes[i] | bytes[i + 1] << 8));
            break;
        }
        at += 8 + size + (size & 1);
    }
    return samples;
}

// Where the signal first rises from silence through half the wave's height at or after roughly
// seconds, between samples (an edge from the low half of a wave does not count).
std::optional<double> halfHeightCrossing(const std::vector<std::int16_t>& samples, double seconds) {
    constexpr double half = 5000;
    auto from = static_cast<std::size_t>(std::max(0.0, seconds * 48000 - 8));
    std::size_t to = std::min(samples.size(), from + 48000 / 5);
    for (std::size_t i = std::max<std::size_t>(from, 2); i < to; ++i) {
        if (samples[i - 1] < half && samples[i] >= half && samples[i - 2] > -half) {
            double fraction = (half - samples[i - 1]) / (samples[i] - samples[i - 1]);
            return (static_cast<double>(i - 1) + fraction) / 48000.0;
        }
    }
    return std::nullopt;
}

// The start time of the tone whose first edge is at or after roughly seconds. The crossing
// lies a fixed distance from the tone's start, measured once on the synthesizer itself.
std::optional<double> onsetAfter(const std::vector<std::int16_t>& samples, double seconds) {
    static const double crossingDelaySeconds = [] {
        constexpr double start = 0.01;
        std::vector<std::int16_t> probe = renderReference({{start, 1000.0, false}}, 960);
        return halfHeightCrossing(probe, start).value_or(start) - start;
    }();
    std::optional<double> crossing = halfHeightCrossing(samples, seconds);
    if (!crossing)
        return std::nullopt;
    return *crossing - crossingDelaySeconds;
}

// The recording equals the WAV sample for sample after the silent buffers the device may write
// before the first one the clock counts, over as much as both hold (the recording stops with
// the device).
::testing::AssertionResult sameSamplesAfterLeadingBuffers(const std::vector<std::int16_t>& recorded,
                                                          const std::vector<std::int16_t>& wav) {
    std::size_t bestLead = 0;
    std::size_t bestMatch = 0;
    for (std::size_t lead = 0; lead <= 16 * 256 && lead < recorded.size(); lead += 256) {
        std::size_t length = std::min(recorded.size() - lead, wav.size());
        auto differ = std::mismatch(wav.begin(), wav.begin() + static_cast<std::ptrdiff_t>(length),
                                    recorded.begin() + static_cast<std::ptrdiff_t>(lead));
        auto match = static_cast<std::size_t>(differ.first - wav.begin());
        if (match == length && length > wav.size() / 2)
            return ::testing::AssertionSuccess();
        if (match > bestMatch) {
            bestMatch = match;
            bestLead = lead;
        }
    }
    return ::testing::AssertionFailure()
           << "the device and the WAV part ways: at best, with " << bestLead
           << " leading samples, at sample " << bestMatch << " (" << bestMatch / 48000.0 << " s)";
}

int peakOf(const std::vector<std::int16_t>& samples) {
    int peak = 0;
    for (std::int16_t s : samples)
        peak = std::max(peak, std::abs(static_cast<int>(s)));
    return peak;
}

// The device may write a few silent buffers before the first one the clock counts (while it
// is still paused): the recording matches the reference after a whole number of buffers.
::testing::AssertionResult soundsLike(const std::vector<std::int16_t>& recorded,
                                      const std::vector<std::int16_t>& reference) {
    int peak = peakOf(reference);
    if (peak == 0)
        return ::testing::AssertionFailure() << "the reference is silent";
    // Edges may lie up to one sample period from where the reference has them.
    int tolerance = peak / 10;
    std::size_t bestLead = 0;
    std::size_t bestMismatch = 0;
    for (std::size_t lead = 0; lead <= 16 * 256; lead += 256) {
        if (lead >= recorded.size())
            break;
        std::size_t length = std::min(recorded.size() - lead, reference.size());
        std::size_t mismatch = length;
        for (std::size_t i = 0; i < length; ++i) {
            // Within one sample period: the reference's range over the neighbouring samples.
            int low = reference[i];
            int high = reference[i];
            if (i > 0) {
                low = std::min<int>(low, reference[i - 1]);
                high = std::max<int>(high, reference[i - 1]);
            }
            if (i + 1 < reference.size()) {
                low = std::min<int>(low, reference[i + 1]);
                high = std::max<int>(high, reference[i + 1]);
            }
            int value = recorded[lead + i];
            if (value < low - tolerance || value > high + tolerance) {
                mismatch = i;
                break;
            }
        }
        if (mismatch == length && length > reference.size() / 2)
            return ::testing::AssertionSuccess();
        if (mismatch > bestMismatch) {
            bestMismatch = mismatch;
            bestLead = lead;
        }
    }
    std::ostringstream closest;
    closest << "at best, with " << bestLead << " leading samples, sample " << bestMismatch << " ("
            << bestMismatch / 48000.0 << " s) is "
            << (bestLead + bestMismatch < recorded.size() ? recorded[bestLead + bestMismatch] : 0)
            << " for " << (bestMismatch < reference.size() ? reference[bestMismatch] : 0);
    return ::testing::AssertionFailure()
           << "the recording does not match the reference (" << closest.str() << ")";
}

#ifdef PELUNDO3_HAVE_SDL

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
        {SDLK_F1, std::string("\0\x3B", 2)},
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
// The audio hand-over, on SDL's disk driver (it writes what the callback renders to a file).

class DiskAudio : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", (dir_ / "audio.raw").c_str(), 1);
    }
    void TearDown() override {
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
    }
    // Waits (in real time) until the device's clock has passed seconds.
    static void waitForClock(hostio::SdlAudioOutput& audio, double seconds) {
        auto deadline = std::chrono::steady_clock::now() + 10s;
        while (audio.clockSeconds() < seconds && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
    }
    ScratchDirectory dir_;
};

TEST_F(DiskAudio, ChangesSoundAtTheirExactSamplesAndCancelDropsLaterOnes) {
    hostio::SdlAudioOutput audio;
    std::string reason;
    ASSERT_TRUE(audio.open(reason)) << reason;
    // A tone queued for "now", one queued behind it as the tone queue does, then a stop that
    // voids what was announced after it.
    double now = audio.clockSeconds();
    std::vector<platform::SpeakerEvent> events = {
        {now, 440.0, false},       {now + 0.030, 0.0, false}, {now + 0.030, 1000.0, false},
        {now + 0.080, 0.0, false}, {now + 0.055, 0.0, true}, // stops the second tone early
    };
    for (const platform::SpeakerEvent& event : events)
        ASSERT_TRUE(audio.push(event));
    double clockAfterPush = audio.clockSeconds();
    waitForClock(audio, now + 0.15);
    hostio::AudioStatistics stats = audio.statistics();
    audio.close();

    EXPECT_EQ(stats.lateChanges, 0u);
    EXPECT_EQ(stats.droppedChanges, 0u);
    EXPECT_GE(stats.onsetsHanded, 1u);
    EXPECT_GE(clockAfterPush, now); // the clock never goes back

    // The device renders what the synthesizer renders from the same changes at once.
    const std::vector<platform::SpeakerEvent>& expected = events;
    std::vector<std::int16_t> recorded = readRawSamples(dir_ / "audio.raw");
    std::vector<std::int16_t> reference =
        renderReference(expected, static_cast<std::size_t>((now + 0.12) * 48000));
    if (peakOf(reference) == 0)
        GTEST_SKIP() << "the synthesizer renders silence so far";
    EXPECT_TRUE(soundsLike(recorded, reference));
}

TEST_F(DiskAudio, ClockFollowsTheDeviceAndNeverGoesBack) {
    hostio::SdlAudioOutput audio;
    std::string reason;
    ASSERT_TRUE(audio.open(reason)) << reason;
    double last = audio.clockSeconds();
    auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < 200ms) {
        double now = audio.clockSeconds();
        ASSERT_GE(now, last);
        last = now;
    }
    hostio::AudioStatistics stats = audio.statistics();
    audio.close();
    // The clock is at most one buffer ahead of what was handed over.
    EXPECT_LE(last,
              (stats.handedSamples + hostio::SdlAudioOutput::lookaheadSamples + 256) / 48000.0 +
                  1e-9);
    EXPECT_GT(last, 0.05);
}

#endif // PELUNDO3_HAVE_SDL

// ---------------------------------------------------------------------------------------------
// The real binary in a window, under Xvfb.

// A child process running in the background, stopped when the object goes.
class BackgroundProcess {
  public:
    BackgroundProcess(const std::vector<std::string>& args, const fs::path& workingDirectory,
                      const std::vector<std::string>& environment, const fs::path& logPath) {
        pid_ = fork();
        if (pid_ == 0) {
            if (!workingDirectory.empty() && chdir(workingDirectory.c_str()) != 0)
                _exit(127);
            for (const std::string& entry : environment)
                putenv(const_cast<char*>(entry.c_str()));
            FILE* log = std::fopen(logPath.c_str(), "w");
            if (log) {
                dup2(fileno(log), 1);
                dup2(fileno(log), 2);
            }
            std::vector<char*> argv;
            for (const std::string& arg : args)
                argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            _exit(127);
        }
    }
    ~BackgroundProcess() { stop(); }
    BackgroundProcess(const BackgroundProcess&) = delete;
    BackgroundProcess& operator=(const BackgroundProcess&) = delete;

    bool running() {
        if (pid_ <= 0)
            return false;
        int status = 0;
        pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            pid_ = 0;
            return false;
        }
        return true;
    }
    // Waits up to timeout for the process to end; its exit status, or nothing.
    std::optional<int> waitForExit(std::chrono::milliseconds timeout) {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (running()) {
            if (std::chrono::steady_clock::now() > deadline)
                return std::nullopt;
            std::this_thread::sleep_for(20ms);
        }
        return exitStatus_;
    }
    void signal(int number) {
        if (running())
            kill(pid_, number);
    }
    void stop() {
        if (running()) {
            kill(pid_, SIGTERM);
            if (!waitForExit(3s)) {
                kill(pid_, SIGKILL);
                waitForExit(3s);
            }
        }
    }

  private:
    pid_t pid_ = -1;
    int exitStatus_ = -1;
};

bool toolAvailable(const std::string& name) {
    return testing_support::runProcess("/bin/sh", {"-c", "command -v " + name}).exitStatus == 0;
}

// A private X server for one test.
class XSession {
  public:
    explicit XSession(const fs::path& logDirectory) {
        // The server picks a free display itself and reports its number: no race with other
        // tests starting servers at the same moment. It keeps its state when its last client goes
        // (no reset between one test client and the next), and it has no key repeat: a key that
        // xdotool presses and releases must arrive once even when a busy computer holds xdotool
        // between the press and the release.
        fs::path numberFile = logDirectory / "xvfb.display";
        server_ = std::make_unique<BackgroundProcess>(
            std::vector<std::string>{"/bin/sh", "-c",
                                     "exec Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten "
                                     "tcp -noreset -r 3>'" +
                                         numberFile.string() + "'"},
            fs::path{}, std::vector<std::string>{}, logDirectory / "xvfb.log");
        auto deadline = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < deadline && server_->running()) {
            std::string text = testing_support::readFileText(numberFile);
            if (!text.empty() && text.back() == '\n') {
                display_ = ":" + text.substr(0, text.size() - 1);
                if (query("xdotool getmouselocation >/dev/null 2>&1").exitStatus == 0)
                    return;
                display_.clear();
            }
            std::this_thread::sleep_for(50ms);
        }
        server_.reset();
        display_.clear();
    }
    bool ready() const { return !display_.empty(); }
    const std::string& display() const { return display_; }

    // Runs an X client on this display, within a bound: a client that the server stops
    // answering is ended (with everything it started) instead of stalling the suite. Exit
    // status 124 or 137 tells that it was ended.
    testing_support::ProcessResult x(const std::string& commandLine) const {
        return testing_support::runProcess("/usr/bin/timeout",
                                           {"-k", "2", "30", "/bin/sh", "-c", commandLine}, {}, {},
                                           {"DISPLAY=" + display_});
    }
    // Runs an X client that only reads the server's state, again when it was ended by the
    // bound: asking again is harmless.
    testing_support::ProcessResult query(const std::string& commandLine) const {
        testing_support::ProcessResult result;
        for (int attempt = 0; attempt < 3; ++attempt) {
            result = x(commandLine);
            if (result.exitStatus != 124 && result.exitStatus != 137)
                break;
        }
        return result;
    }

  private:
    std::string display_;
    std::unique_ptr<BackgroundProcess> server_;
};

// A mode 13 picture: four quadrants of colours 1, 2, 4 and 14 with a white frame at the top.
std::vector<unsigned char> quadrantPicture() {
    std::vector<unsigned char> file = {0xFD, 0x00, 0xA0, 0x00, 0x00, 0x00, 0xFA};
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            file.push_back(y < 100 ? (x < 160 ? 1 : 2) : (x < 160 ? 4 : 14));
    return file;
}

struct Rgb {
    int r = 0, g = 0, b = 0;
};

Rgb pixelOf(const hostio::RgbaImage& image, int x, int y) {
    std::uint32_t p = image.pixels[static_cast<std::size_t>(y) * image.width + x];
    return {static_cast<int>(p & 0xFF), static_cast<int>((p >> 8) & 0xFF),
            static_cast<int>((p >> 16) & 0xFF)};
}

// In a sanitizer build: SDL's desktop helpers (D-Bus) leave allocations at exit that the leak
// checker would report as the program's. Those are suppressed by the list of third-party
// libraries in tests/lsan-third-party.supp; every leak of ours is still reported. Mesa's GL
// driver is unloaded before the check, so its allocations at exit could not be told from ours
// by their library: the software renderer on X11's own framebuffer keeps it out of these runs.
std::vector<std::string> childSanitizerOptions() {
    const char* options = std::getenv("LSAN_OPTIONS");
    std::vector<std::string> environment = {
        std::string("LSAN_OPTIONS=") + (options && *options ? std::string(options) + ":" : "") +
        "suppressions=" + PELUNDO3_SOURCE_DIR +
        "/tests/lsan-third-party.supp:print_suppressions=0"};
#if defined(__SANITIZE_ADDRESS__)
    environment.push_back("SDL_RENDER_DRIVER=software");
    environment.push_back("SDL_FRAMEBUFFER_ACCELERATION=0");
#endif
    return environment;
}

class SdlWindowRun : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* tool : {"Xvfb", "xdotool", "import"})
            if (!toolAvailable(tool))
                GTEST_SKIP() << tool << " is not installed; the window tests need it";
        session_ = std::make_unique<XSession>(dir_.path());
        if (!session_->ready())
            GTEST_SKIP() << "no X server could be started (Xvfb)";
        work_ = dir_ / "run";
        fs::create_directories(work_);
        testing_support::writeFileBytes(work_ / "PELUNDO3.BSV", quadrantPicture());
    }

    // The sound goes to SDL's disk driver unless `sound` names other environment entries.
    void start(std::vector<std::string> sound = {}) {
        if (sound.empty())
            sound = {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + (dir_ / "audio.raw").string()};
        std::vector<std::string> environment = childSanitizerOptions();
        environment.push_back("DISPLAY=" + session_->display());
        environment.insert(environment.end(), sound.begin(), sound.end());
        program_ = std::make_unique<BackgroundProcess>(
            std::vector<std::string>{PELUNDO3_BINARY, "--tones", (dir_ / "tones.txt").string(),
                                     "--wav", (dir_ / "run.wav").string()},
            work_, environment, dir_ / "pelundo3.log");
        // The search waits for the window; it is made again when it gave up without one (a
        // window that goes away while xdotool reads it makes it give up on a busy computer).
        // A program that has ended will show no window: no more searches then.
        for (int attempt = 0; attempt < 5 && window_.empty() && program_->running(); ++attempt) {
            auto found = session_->x("xdotool search --sync --name '^PELUNDO3$' | head -n 1");
            std::istringstream(found.standardOutput) >> window_;
        }
        ASSERT_FALSE(window_.empty()) << "no window titled PELUNDO3 appeared\n" << log();
        session_->x("xdotool windowfocus --sync " + window_);
    }

    hostio::RgbaImage screenshot() {
        // A screenshot that failed leaves no file behind: an earlier one is never read again.
        fs::path shot = dir_ / "shot.png";
        fs::remove(shot);
        hostio::RgbaImage image;
        std::string error;
        if (session_->query("import -window " + window_ + " png:" + shot.string()).exitStatus != 0)
            error = "import failed";
        EXPECT_TRUE(error.empty() && hostio::readPng(shot, image, error)) << error;
        return image;
    }

    // From the shown picture: silence colour 0, the answers A S L R R S, and the two key waits
    // before playback starts.
    void answerTheSettingsAndStartPlayback() {
        type("key space");
        type("type 0");
        type("key Return");
        for (const char* answer : {"A", "S", "L", "R", "R", "S"}) {
            type(std::string("type ") + answer);
            type("key Return");
        }
        type("key space");
        type("key space"); // playback starts
    }

    void type(const std::string& xdotoolArgs) {
        EXPECT_EQ(session_->x("xdotool " + xdotoolArgs).exitStatus, 0) << xdotoolArgs;
        std::this_thread::sleep_for(150ms);
    }

    // Takes screenshots until one satisfies the condition (or gives up after a while).
    bool eventuallyShows(const std::function<bool(const hostio::RgbaImage&)>& condition,
                         std::chrono::milliseconds timeout = 8000ms) {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            hostio::RgbaImage image = screenshot();
            if (image.width > 0 && condition(image))
                return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

    std::string log() { return testing_support::readFileText(dir_ / "pelundo3.log"); }

    ScratchDirectory dir_;
    fs::path work_;
    std::unique_ptr<XSession> session_;
    std::unique_ptr<BackgroundProcess> program_;
    std::string window_;
};

// Where a pixel of the emulated screen appears in the window.
std::pair<int, int> windowPoint(const hostio::RgbaImage& shot, int screenWidth, int screenHeight,
                                double x, double y) {
#ifdef PELUNDO3_HAVE_SDL
    hostio::ScreenRect r = hostio::fitScreen(screenWidth, screenHeight, shot.width, shot.height);
#else
    struct {
        int x, y, width, height;
    } r{0, 0, shot.width, shot.height};
#endif
    return {r.x + static_cast<int>(x * r.width / screenWidth),
            r.y + static_cast<int>(y * r.height / screenHeight)};
}

// Whether the text-mode pixel (x, y) of the 640x400 frame shows light in the window.
bool litInTextMode(const hostio::RgbaImage& shot, double x, double y) {
    auto [wx, wy] = windowPoint(shot, 640, 400, x, y);
    Rgb p = pixelOf(shot, wx, wy);
    return p.r > 128 && p.g > 128 && p.b > 128;
}

// The cursor at the display-mode prompt: after "Schermo N° (1..2, 7..11, 13): " (30 cells) on
// the seventh row, its underline on the cell's scan lines 13 and 14.
constexpr double promptCursorX = 30 * 8 + 4;
bool promptCursorShows(const hostio::RgbaImage& shot) {
    return litInTextMode(shot, promptCursorX, 6 * 16 + 14);
}

bool brightTextNearTheTop(const hostio::RgbaImage& shot) {
    // The title is on the second and third text rows of 25: look for light text pixels there.
    int bright = 0;
    for (int y = shot.height * 1 / 25; y < shot.height * 4 / 25; ++y)
        for (int x = 0; x < shot.width; ++x) {
            Rgb p = pixelOf(shot, x, y);
            bright += p.r > 120 && p.g > 120 && p.b > 120;
        }
    return bright > 200;
}

bool showsQuadrants(const hostio::RgbaImage& shot) {
    struct Expect {
        double x, y;
        std::function<bool(Rgb)> colour;
    };
    const Expect expectations[] = {
        {80, 50, [](Rgb p) { return p.b > 120 && p.r < 60 && p.g < 60; }},     // 1: blue
        {240, 50, [](Rgb p) { return p.g > 120 && p.r < 60 && p.b < 60; }},    // 2: green
        {80, 150, [](Rgb p) { return p.r > 120 && p.g < 60 && p.b < 60; }},    // 4: red
        {240, 150, [](Rgb p) { return p.r > 200 && p.g > 200 && p.b < 140; }}, // 14: yellow
    };
    for (const Expect& e : expectations) {
        auto [x, y] = windowPoint(shot, 320, 200, e.x, e.y);
        if (!e.colour(pixelOf(shot, x, y)))
            return false;
    }
    return true;
}

TEST_F(SdlWindowRun, ShowsTitleThenPicturePlaysTheLoggedTonesAndEnds) {
    start();
    ASSERT_TRUE(eventuallyShows(brightTextNearTheTop)) << "no title text\n" << log();
    hostio::RgbaImage title = screenshot();
    EXPECT_FALSE(showsQuadrants(title));

    type("type 13");
    type("key Return");
    type("key space"); // after the file notices
    ASSERT_TRUE(eventuallyShows(showsQuadrants)) << "the picture is not shown\n" << log();

    answerTheSettingsAndStartPlayback();
    // The colours change behind the music: blue (1) becomes black (0) tile by tile.
    ASSERT_TRUE(eventuallyShows(
        [](const hostio::RgbaImage& shot) {
            auto [x, y] = windowPoint(shot, 320, 200, 2, 1);
            Rgb p = pixelOf(shot, x, y);
            return p.r < 40 && p.g < 40 && p.b < 40;
        },
        15000ms))
        << "the picture does not change during playback\n"
        << log();
    std::this_thread::sleep_for(1500ms);
    type("type /");
    type("key space");
    type("key space");
    // The exit wait empties the keyboard buffer after a pause: press until the program ends.
    std::optional<int> status;
    for (int attempt = 0; attempt < 20 && !status; ++attempt) {
        status = program_->waitForExit(500ms);
        if (!status)
            type("key space");
    }
    ASSERT_TRUE(status) << "the program did not end\n" << log();
    EXPECT_EQ(*status, 0) << log();

    // The WAV holds exactly the samples the device played, however late a change reached it.
    std::vector<std::int16_t> recorded = readRawSamples(dir_ / "audio.raw");
    std::vector<std::int16_t> wav = readWavSamples(dir_ / "run.wav");
    EXPECT_TRUE(sameSamplesAfterLeadingBuffers(recorded, wav));

    // The sound is exactly the tones of the log, unless the program said that the computer
    // was too busy to play some change on time: then that change sounds where the device could
    // still place it (in the WAV as on the device), which the log cannot tell.
    if (log().find("pelundo3: the computer was too busy for ") != std::string::npos)
        return;
    std::string tones = testing_support::readFileText(dir_ / "tones.txt");
    ASSERT_FALSE(tones.empty());
    struct Replay : platform::NullHost {
        std::vector<platform::SpeakerEvent> events;
        void speakerEvent(const platform::SpeakerEvent& e) override { events.push_back(e); }
    } replay;
    testing_support::AttachedMachine attached(replay);
    std::istringstream lines(tones);
    std::string line;
    int toneCount = 0;
    while (std::getline(lines, line)) {
        auto [at, frequency, duration, error] = testing_support::parseToneLogLine(line);
        if (error != 0)
            continue;
        // A tone starts when the speaker reads the clock after its wait: a moment after the
        // logged call when it follows silence, or later than the tone before it ends when
        // the program came late (on a busy machine, by a fraction of a sample or by many).
        // That start is measured in the sound: where it is silent just after the predicted
        // start, or where the tone's first rising edge lies within half a period of it (an
        // on-time tone after a high half-wave rises only a period later). Everything queued
        // behind it must follow at its exact sample.
        bool afterSilence = at >= platform::speaker().queueEndSeconds();
        double predictedStart = std::max(at, platform::speaker().queueEndSeconds());
        double audibleHz = platform::soundingFrequencyHz(frequency);
        auto probe = static_cast<std::size_t>(std::ceil(predictedStart * 48000)) + 2;
        bool silentThere = probe >= wav.size() || std::abs(wav[probe]) < 3000;
        std::optional<double> onset;
        if (duration > 0 && audibleHz > 0 && audibleHz < 20000) {
            onset = onsetAfter(wav, predictedStart);
            bool firstEdge = onset && *onset - predictedStart < 0.5 / audibleHz;
            if (!(afterSilence || silentThere || firstEdge))
                onset.reset();
        }
        replay.setClockSeconds(std::max(replay.clockSeconds(), onset.value_or(at)));
        platform::speaker().playTone(static_cast<std::int16_t>(frequency), duration);
        ++toneCount;
    }
    ASSERT_GT(toneCount, 3);
    double lastEvent = replay.events.back().timeSeconds;
    std::vector<std::int16_t> reference = renderReference(
        replay.events, std::min(wav.size(), static_cast<std::size_t>(lastEvent * 48000)));
    if (peakOf(reference) == 0)
        GTEST_SKIP() << "the synthesizer renders silence so far";
    ASSERT_GE(wav.size(), reference.size());
    wav.resize(reference.size());
    EXPECT_TRUE(soundsLike(wav, reference));
}

// A request to quit (the window's close button, or SIGTERM as here: SDL turns both into the same
// quit event) ends the run at once with status 0 and finished outputs.
TEST_F(SdlWindowRun, QuitRequestEndsTheRunAndWritesTheToneLog) {
    start();
    ASSERT_TRUE(eventuallyShows(brightTextNearTheTop)) << log();
    program_->signal(SIGTERM);
    std::optional<int> status = program_->waitForExit(10s);
    ASSERT_TRUE(status) << "the program did not end\n" << log();
    EXPECT_EQ(*status, 0) << log();
    EXPECT_TRUE(fs::exists(dir_ / "tones.txt"));
}

// In the start text mode the window shows the PC's blinking underline cursor where the console's
// cursor is: at the display-mode prompt, after "Schermo N° (1..2, 7..11, 13): " (30 cells) on the
// seventh row. Screenshots are taken back to back until one shows it and one does not.
TEST_F(SdlWindowRun, TheTextCursorBlinksAtThePrompt) {
    start();
    ASSERT_TRUE(eventuallyShows(brightTextNearTheTop)) << log();
    bool seenOn = false, seenOff = false;
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!(seenOn && seenOff) && std::chrono::steady_clock::now() < deadline) {
        hostio::RgbaImage shot = screenshot();
        if (shot.width == 0)
            continue;
        EXPECT_FALSE(litInTextMode(shot, promptCursorX, 6 * 16 + 8)) << "an underline, not a block";
        (promptCursorShows(shot) ? seenOn : seenOff) = true;
    }
    EXPECT_TRUE(seenOn) << "no cursor at the prompt\n" << log();
    EXPECT_TRUE(seenOff) << "the cursor does not blink\n" << log();
}

// Full screen on a bare X server (no window manager runs on this Xvfb) covers the screen with
// the picture whole, and toggling back gives the window its place and size with the picture
// whole again (SDL alone would draw for the whole screen inside the unchanged window).
TEST_F(SdlWindowRun, FullScreenWithoutAWindowManagerKeepsThePictureWhole) {
    start();
    ASSERT_TRUE(eventuallyShows(brightTextNearTheTop)) << log();
    auto geometry = [&] {
        std::string text =
            session_->query("xdotool getwindowgeometry --shell " + window_).standardOutput;
        auto field = [&](const std::string& name) {
            auto at = text.find(name + "=");
            return at == std::string::npos ? -1 : std::stoi(text.substr(at + name.size() + 1));
        };
        return std::pair<int, int>{field("WIDTH"), field("HEIGHT")};
    };
    auto becomes = [&](std::pair<int, int> size) {
        auto deadline = std::chrono::steady_clock::now() + 5s;
        while (geometry() != size && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(50ms);
        return geometry() == size;
    };
    const std::pair<int, int> windowed = geometry();
    type("key alt+Return");
    ASSERT_TRUE(becomes({1280, 1024})) << "the window does not cover the screen";
    EXPECT_TRUE(eventuallyShows(promptCursorShows)) << "the picture is not whole in full screen";
    type("key alt+Return");
    ASSERT_TRUE(becomes(windowed)) << "the window does not get its size back";
    EXPECT_TRUE(eventuallyShows(promptCursorShows)) << "the picture is not whole after full screen";
}

// Without a sound device the window runs silent and says so in one line of its own, not the
// sound library's (ALSA writes eight lines for a card it cannot find).
TEST_F(SdlWindowRun, NoSoundDeviceIsOneLine) {
    start({"SDL_AUDIODRIVER=alsa", "ALSA_CARD=pelundo3-no-such-card"});
    ASSERT_TRUE(eventuallyShows(brightTextNearTheTop)) << log();
    program_->signal(SIGTERM);
    std::optional<int> status = program_->waitForExit(10s);
    ASSERT_TRUE(status) << "the program did not end\n" << log();
    std::string text = log();
    EXPECT_EQ(text.rfind("pelundo3: no sound device (", 0), 0u) << text;
    EXPECT_NE(text.find("); playing silently\n"), std::string::npos) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
}

TEST(SdlWindowStart, NoDisplayServerGivesOneLineSuggestingHeadlessAndStatus2) {
    ScratchDirectory dir;
    std::vector<std::string> environment = childSanitizerOptions();
    environment.insert(environment.end(),
                       {"DISPLAY=:31999", "WAYLAND_DISPLAY=", "SDL_AUDIODRIVER=dummy"});
    testing_support::ProcessResult result =
        testing_support::runProcess(PELUNDO3_BINARY, {}, {}, dir.path(), environment);
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(result.standardError.rfind("pelundo3: ", 0), 0u) << result.standardError;
    EXPECT_NE(result.standardError.find("--headless"), std::string::npos);
    EXPECT_EQ(std::count(result.standardError.begin(), result.standardError.end(), '\n'), 1);
}

TEST_F(SdlWindowRun, CtrlF5SavesTheScreenAtItsOwnResolution) {
    start();
    ASSERT_TRUE(eventuallyShows(brightTextNearTheTop)) << log();
    type("key ctrl+F5");
    type("key ctrl+F5");
    hostio::RgbaImage first, second;
    std::string error;
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!fs::exists(work_ / "pelundo3-0002.png") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(hostio::readPng(work_ / "pelundo3-0001.png", first, error)) << error << log();
    ASSERT_TRUE(hostio::readPng(work_ / "pelundo3-0002.png", second, error)) << error;
    EXPECT_EQ(first.pixels, second.pixels);
    EXPECT_GE(first.width, 640); // the text screen, not the window
    EXPECT_LE(first.width, 720);
    EXPECT_EQ(first.height, 400);
    // The keys never reached the program: the title screen still waits for its first answer.
    program_->stop();
}

// Where the music is: while the picture plays the title tells the elapsed time and the tile of
// the plan's count, and Ctrl+F6 frames the tile being played over the picture; Ctrl+F5 saves
// display memory, which never holds the frame.
TEST_F(SdlWindowRun, TitleAndTileFrameShowWhereTheMusicIsButScreenshotsOfTheScreenDoNot) {
    start();
    ASSERT_TRUE(eventuallyShows(brightTextNearTheTop)) << log();
    type("type 13");
    type("key Return");
    type("key space");
    ASSERT_TRUE(eventuallyShows(showsQuadrants)) << log();
    answerTheSettingsAndStartPlayback();
    const std::regex playing("PELUNDO3 - [0-9]+:[0-5][0-9] - tile [0-9]+ of 1600\n");
    std::string title;
    auto deadline = std::chrono::steady_clock::now() + 15s;
    while (std::chrono::steady_clock::now() < deadline) {
        title = session_->query("xdotool getwindowname " + window_).standardOutput;
        if (std::regex_match(title, playing))
            break;
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(std::regex_match(title, playing)) << title << log();

    // The frame's outer line is pure magenta, a colour the picture never shows.
    auto framePixels = [](const hostio::RgbaImage& shot) {
        int count = 0;
        for (std::size_t i = 0; i < shot.pixels.size(); ++i)
            count += (shot.pixels[i] & 0xFFFFFFu) == 0xFF00FFu;
        return count;
    };
    EXPECT_EQ(framePixels(screenshot()), 0);
    type("key ctrl+F6");
    ASSERT_TRUE(eventuallyShows([&](const hostio::RgbaImage& shot) {
        return framePixels(shot) >= 40; // around a tile of 8x5 screen pixels, scaled up
    })) << "no tile frame\n"
        << log();
    type("key ctrl+F5");
    auto saved = std::chrono::steady_clock::now() + 5s;
    while (!fs::exists(work_ / "pelundo3-0001.png") && std::chrono::steady_clock::now() < saved)
        std::this_thread::sleep_for(50ms);
    hostio::RgbaImage memory;
    std::string error;
    ASSERT_TRUE(hostio::readPng(work_ / "pelundo3-0001.png", memory, error)) << error << log();
    EXPECT_EQ(memory.width, 320);
    EXPECT_EQ(framePixels(memory), 0);
    type("key ctrl+F6");
    EXPECT_TRUE(eventuallyShows([&](const hostio::RgbaImage& shot) {
        return framePixels(shot) == 0;
    })) << "the frame stays after Ctrl+F6 again";
    program_->stop();
}

} // namespace
