#include "support/window_session.h"

#include "host/common/screen_scaling.h"
#include "platform/display/cell_font.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>
#include <unordered_map>

namespace testing_support {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool toolAvailable(const std::string& name) {
    return runProcess("/bin/sh", {"-c", "command -v " + name}).exitStatus == 0;
}

XSession::XSession(const fs::path& logDirectory) {
    // The server reports the display it chose on file descriptor 3.
    fs::path numberFile = logDirectory / "xvfb.display";
    server_ = std::make_unique<BackgroundProcess>(
        std::vector<std::string>{"/bin/sh", "-c",
                                 "exec Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten "
                                 "tcp -noreset -r 3>'" +
                                     numberFile.string() + "'"},
        fs::path{}, std::vector<std::string>{}, logDirectory / "xvfb.log");
    auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline && server_->running()) {
        std::string text = readFileText(numberFile);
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

ProcessResult XSession::x(const std::string& commandLine) const {
    // ImageMagick's import would start a thread per core and spin them for its small picture:
    // on a busy computer that takes seconds. One thread does it at once.
    return runProcess("/usr/bin/timeout", {"-k", "2", "30", "/bin/sh", "-c", commandLine}, {}, {},
                      {"DISPLAY=" + display_, "MAGICK_THREAD_LIMIT=1", "OMP_NUM_THREADS=1"}, 40s);
}

ProcessResult XSession::query(const std::string& commandLine) const {
    ProcessResult result;
    for (int attempt = 0; attempt < 3; ++attempt) {
        result = x(commandLine);
        if (result.exitStatus != 124 && result.exitStatus != 137)
            break;
    }
    return result;
}

std::vector<unsigned char> quadrantPicture() {
    std::vector<unsigned char> file = {0xFD, 0x00, 0xA0, 0x00, 0x00, 0x00, 0xFA};
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            file.push_back(y < 100 ? (x < 160 ? 1 : 2) : (x < 160 ? 4 : 14));
    return file;
}

Rgb pixelOf(const hostio::RgbaImage& image, int x, int y) {
    std::uint32_t p = image.pixels[static_cast<std::size_t>(y) * image.width + x];
    return {static_cast<int>(p & 0xFF), static_cast<int>((p >> 8) & 0xFF),
            static_cast<int>((p >> 16) & 0xFF)};
}

std::pair<int, int> windowPoint(const hostio::RgbaImage& shot, int screenWidth, int screenHeight,
                                double x, double y) {
    hostio::ScreenRect r = hostio::fitScreen(screenWidth, screenHeight, shot.width, shot.height);
    return {r.x + static_cast<int>(x * r.width / screenWidth),
            r.y + static_cast<int>(y * r.height / screenHeight)};
}

std::vector<std::string> screenTextOf(const hostio::RgbaImage& screen) {
    // Text screens: 80 columns of 8 or 9 pixels, or 40 of 8 (a 320-pixel graphics mode); cells
    // of 16, 14 or 8 lines as the screen's height says.
    const int cellHeight = screen.height == 400 ? 16 : screen.height == 350 ? 14 : 8;
    const int cellWidth = screen.width == 720 ? 9 : 8;
    if (screen.width <= 0 || screen.width % cellWidth != 0 || screen.height % cellHeight != 0)
        return {};
    const platform::CellFont& font = platform::cellFont(cellWidth, cellHeight);
    const int rows = screen.height / cellHeight, columns = screen.width / cellWidth;
    // Each glyph's rows as the display draws them; printable ASCII first, so that a shape two
    // codes share reads as the plain character.
    std::map<std::vector<std::uint16_t>, char> glyphs;
    for (int code = 32; code < 127; ++code)
        glyphs.emplace(font.rows[code], static_cast<char>(code));
    for (int code = 0; code < 256; ++code)
        glyphs.emplace(font.rows[code], static_cast<char>(code));
    std::vector<std::string> text(rows, std::string(columns, ' '));
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            // The glyph is every pixel not of the background: each colour of the cell is tried
            // as the background, the commonest first, until one gives a glyph (a glyph may
            // cover half its cell or more).
            std::unordered_map<std::uint32_t, int> counts;
            auto at = [&](int x, int y) {
                return screen.pixels[static_cast<std::size_t>(row * cellHeight + y) * screen.width +
                                     column * cellWidth + x];
            };
            for (int y = 0; y < cellHeight; ++y)
                for (int x = 0; x < cellWidth; ++x)
                    ++counts[at(x, y)];
            std::vector<std::pair<int, std::uint32_t>> colours;
            for (auto [colour, count] : counts)
                colours.emplace_back(-count, colour);
            std::sort(colours.begin(), colours.end());
            auto glyph = glyphs.end();
            for (auto [count, background] : colours) {
                std::vector<std::uint16_t> shape(cellHeight);
                for (int y = 0; y < cellHeight; ++y)
                    for (int x = 0; x < cellWidth; ++x)
                        if (at(x, y) != background)
                            shape[y] |= static_cast<std::uint16_t>(1u << (cellWidth - 1 - x));
                glyph = glyphs.find(shape);
                if (glyph != glyphs.end())
                    break;
            }
            text[row][column] = glyph == glyphs.end() ? '?' : glyph->second;
        }
    }
    return text;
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

void WindowRunTest::SetUp() {
    started_ = std::chrono::steady_clock::now();
    for (const char* tool : {"Xvfb", "xdotool", "import"})
        if (!toolAvailable(tool))
            GTEST_SKIP() << tool << " is not installed; the window tests need it";
    session_ = std::make_unique<XSession>(dir_.path());
    if (!session_->ready())
        GTEST_SKIP() << "no X server could be started (Xvfb)";
    work_ = dir_ / "run";
    fs::create_directories(work_);
    writeFileBytes(work_ / "PELUNDO3.BSV", quadrantPicture());
}

void WindowRunTest::TearDown() {
    if (HasFailure())
        keepEvidence();
    program_.reset();
    session_.reset();
}

void WindowRunTest::keepEvidence() {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    fs::path kept = fs::current_path() / "window-failures" /
                    (std::string(test->test_suite_name()) + "." + test->name());
    std::error_code error;
    fs::remove_all(kept, error);
    fs::create_directories(kept, error);
    if (session_ && !window_.empty())
        session_->x("import -window " + window_ + " png:" + (kept / "window.png").string());
    // Stopping the program finishes its outputs: the tone log so far is written.
    if (program_)
        program_->stop();
    if (screensSaved_ > 0)
        fs::copy_file(lastSavedScreen(), kept / "screen.png", fs::copy_options::overwrite_existing,
                      error);
    for (const char* name : {"pelundo3.log", "keys.txt", "tones.txt", "xvfb.log"})
        fs::copy_file(dir_ / name, kept / name, fs::copy_options::overwrite_existing, error);
    std::ofstream(kept / "screen.txt") << [&] {
        std::string all;
        for (const std::string& row : lastScreenText_)
            all += row + "\n";
        return all;
    }();
    // The screen reads (Ctrl+F5 and the lines saying where it saved) are left out here; the
    // files hold them too.
    auto without = [](const std::string& text, const std::string& noise) {
        std::istringstream lines(text);
        std::string line, kept;
        int left = 0;
        while (std::getline(lines, line))
            if (line.find(noise) == std::string::npos)
                kept += line + "\n";
            else
                ++left;
        return kept + "(" + std::to_string(left) + " screen reads left out)\n";
    };
    std::cerr << "The evidence of this failure is in " << kept.string() << "\n"
              << "Standard error of the program:\n"
              << without(readFileText(dir_ / "pelundo3.log"), "screenshot saved as")
              << "Keys sent:\n"
              << without(readFileText(dir_ / "keys.txt"), "key ctrl+F5")
              << "Tone log so far (first lines):\n"
              << readFileText(dir_ / "tones.txt").substr(0, 2000)
              << "Last window title: " << lastTitle_ << "\n";
}

void WindowRunTest::start(std::vector<std::string> sound, const std::vector<std::string>& args) {
    if (sound.empty())
        sound = {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + (dir_ / "audio.raw").string()};
    std::vector<std::string> environment = childSanitizerOptions();
    environment.push_back("DISPLAY=" + session_->display());
    // The window's settings (the volume) live in the test's own config folder.
    environment.push_back("XDG_CONFIG_HOME=" + (dir_ / "config").string());
    environment.insert(environment.end(), sound.begin(), sound.end());
    std::vector<std::string> command{PELUNDO3_BINARY, "--tones", (dir_ / "tones.txt").string(),
                                     "--wav", (dir_ / "run.wav").string()};
    command.insert(command.end(), args.begin(), args.end());
    program_ =
        std::make_unique<BackgroundProcess>(command, work_, environment, dir_ / "pelundo3.log");
    findWindow();
}

void WindowRunTest::findWindow(const std::string& notThis) {
    // The search waits for the window; it is made again when it gave up without one (a
    // window that goes away while xdotool reads it makes it give up on a busy computer).
    // A program that has ended will show no window: no more searches then.
    window_.clear();
    auto deadline = std::chrono::steady_clock::now() + 60s;
    while (window_.empty() && program_->running() && std::chrono::steady_clock::now() < deadline) {
        // Any of the window's titles: with --answers the playback's may come before the search.
        auto found = session_->x("xdotool search --sync --name '^PELUNDO3( - .*)?$'");
        std::istringstream ids(found.standardOutput);
        for (std::string id; ids >> id;)
            if (id != notThis)
                window_ = id;
        if (window_.empty())
            std::this_thread::sleep_for(50ms); // only the window that is going
    }
    ASSERT_FALSE(window_.empty()) << "no window titled PELUNDO3 appeared\n" << log();
    session_->x("xdotool windowfocus --sync " + window_);
}

void WindowRunTest::send(const std::string& xdotoolArgs) {
    double at = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    ProcessResult result = session_->x("xdotool " + xdotoolArgs);
    std::ofstream(dir_ / "keys.txt", std::ios::app)
        << std::fixed << at << " s: xdotool " << xdotoolArgs
        << (result.exitStatus == 0 ? "" : " (failed: " + std::to_string(result.exitStatus) + ")")
        << "\n";
    EXPECT_EQ(result.exitStatus, 0) << xdotoolArgs;
}

hostio::RgbaImage WindowRunTest::screenshot() {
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

bool WindowRunTest::eventuallyShows(const std::function<bool(const hostio::RgbaImage&)>& condition,
                                    std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        hostio::RgbaImage image = screenshot();
        if (image.width > 0 && condition(image))
            return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

fs::path WindowRunTest::lastSavedScreen() const {
    char name[32];
    std::snprintf(name, sizeof name, "pelundo3-%04d.png", screensSaved_);
    return work_ / name;
}

hostio::RgbaImage WindowRunTest::savedScreen() {
    // Earlier numbers may be taken by files the test made itself: the next is the lowest free.
    do
        ++screensSaved_;
    while (fs::exists(lastSavedScreen()));
    send("key ctrl+F5");
    hostio::RgbaImage image;
    std::string error;
    auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline && program_->running()) {
        // The name appears only once the file is whole (it is linked into place).
        if (fs::exists(lastSavedScreen()) && hostio::readPng(lastSavedScreen(), image, error))
            return image;
        std::this_thread::sleep_for(20ms);
    }
    return {};
}

std::string WindowRunTest::screenTextNow() {
    lastScreenText_ = screenTextOf(savedScreen());
    std::string all;
    for (const std::string& row : lastScreenText_)
        all += row + "\n";
    return all;
}

bool WindowRunTest::waitForText(const std::string& text, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline && program_->running()) {
        std::string screen = screenTextNow();
        if (screen.find(text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

void WindowRunTest::answer(const std::string& prompt, const std::string& text) {
    ASSERT_TRUE(waitForText(prompt))
        << "the question \"" << prompt << "\" is not asked; the screen:\n"
        << screenTextNow();
    send("type " + text);
    ASSERT_TRUE(waitForText(prompt + text))
        << "the answer \"" << text << "\" is not taken; the screen:\n"
        << screenTextNow();
    send("key Return");
}

std::string WindowRunTest::title() {
    std::string text = session_->query("xdotool getwindowname " + window_).standardOutput;
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    lastTitle_ = text;
    return text;
}

bool WindowRunTest::waitForTitle(const std::regex& pattern, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline && program_->running()) {
        if (std::regex_match(title(), pattern))
            return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

void WindowRunTest::playToTheFirstTile() {
    // A helper's ASSERT ends only the helper: each step ends the walk once one has failed.
    answer("Schermo N\xF8 (1..2, 7..11, 13): ", "13");
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(waitForText("ANCHE DOPO la SCHERMATA")) << "no notice; the screen:\n"
                                                        << screenTextNow();
    send("key space");
    ASSERT_TRUE(eventuallyShows(showsQuadrants)) << "the picture is not shown";
    send("key space");
    answer("Colore del SILENZIO (sfondo): ", "0");
    if (HasFatalFailure())
        return;
    answer("INIZIO dal (B)asso o dall' (A)lto: ", "A");
    if (HasFatalFailure())
        return;
    answer("...da (D)estra o da (S)inistra: ", "S");
    if (HasFatalFailure())
        return;
    answer("Tasselli (A)mpi o (L)imitati: ", "L");
    if (HasFatalFailure())
        return;
    answer("Scansione per (R)ighe o (C)olonne: ", "R");
    if (HasFatalFailure())
        return;
    answer("Banda (L)arga o (R)istretta: ", "R");
    if (HasFatalFailure())
        return;
    answer("Ritmo (G)aussiano o (S)erpentino: ", "S");
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(waitForText("trasformer\x95 l'immagine in SUONI!")) << "no key help; the screen:\n"
                                                                    << screenTextNow();
    send("key space");
    ASSERT_TRUE(eventuallyShows(showsQuadrants)) << "the picture is not shown again";
    send("key space");
    ASSERT_TRUE(waitForTitle(std::regex("PELUNDO3 - [0-9]+:[0-5][0-9] - tile [0-9]+ of 1600")))
        << "the playback does not begin: the title reads \"" << lastTitle_ << "\"";
}

std::optional<int> WindowRunTest::finishTheRun() {
    send("type /");
    // The ending waits for keys, and its last wait empties the keyboard buffer after a pause
    // first: keys go until the program has ended.
    std::optional<int> status;
    for (int attempt = 0; attempt < 60 && !status; ++attempt) {
        status = program_->waitForExit(500ms);
        if (!status)
            send("key space");
    }
    return status;
}

std::string WindowRunTest::log() const {
    return readFileText(dir_ / "pelundo3.log");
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

} // namespace testing_support
