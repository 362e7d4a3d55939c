// The window with a picture named and --answers: it plays straight away, with no key typed,
// and after a "/" runs through the ending to its end by itself; the tones are the headless
// run's, and a picture file in the folder is not read.

#include "support/process.h"
#include "support/window_session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace testing_support;
namespace fs = std::filesystem;
using SdlWindowAnswers = WindowRunTest;

// The frequency and duration of every tone (the window's times follow its sound device).
std::vector<std::string> tonesWithoutTimes(const std::string& log) {
    std::vector<std::string> tones;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
        tones.push_back(line.substr(line.find(' ') + 1));
    return tones;
}

TEST_F(SdlWindowAnswers, APictureNamedPlaysStraightAwayAndEndsByItself) {
    // The picture named is the quadrants; the folder's own picture file is another one, whose
    // tones differ from the first tile on.
    writeFileBytes(dir_ / "quadrants.bsv", quadrantPicture());
    std::vector<unsigned char> other = quadrantPicture();
    std::fill(other.begin() + 7, other.end(), 9);
    writeFileBytes(work_ / "PELUNDO3.BSV", other);
    start({}, {"--answers", "13,0,ASLRRS", (dir_ / "quadrants.bsv").string()});
    // The playback begins by itself. The wait ends as soon as the title tells it; its bound
    // only stops a run that never gets there, so it is wide for a busy computer. A window whose
    // title cannot be read is looked up again (on a busy computer a search may give up early).
    const std::regex playing("PELUNDO3 - [0-9]+:[0-5][0-9] - tile [0-9]+ of 1600");
    bool begun = false;
    for (auto deadline = std::chrono::steady_clock::now() + 120s;
         !begun && program_->running() && std::chrono::steady_clock::now() < deadline;) {
        begun = waitForTitle(playing, 5s);
        if (!begun && lastTitle().empty()) {
            std::istringstream(
                session_->query("xdotool search --name '^PELUNDO3' | head -n 1").standardOutput) >>
                window_;
            session_->x("xdotool windowfocus --sync " + window_);
        }
    }
    ASSERT_TRUE(begun) << "the playback does not begin by itself: the title reads \"" << lastTitle()
                       << "\"\n"
                       << log();
    send("type /");
    std::optional<int> status = program_->waitForExit(120s);
    ASSERT_TRUE(status) << "the ending waits for a key\n" << log();
    EXPECT_EQ(*status, 0) << log();
    EXPECT_EQ(readFileBytes(work_ / "PELUNDO3.BSV"), other);

    ScratchDirectory headless;
    ProcessResult whole = runPelundo3(
        {"--headless", "--answers", "13,0,ASLRRS", "--tones", (headless / "tones.txt").string(),
         "--dir", headless.path().string(), (dir_ / "quadrants.bsv").string()});
    ASSERT_EQ(whole.exitStatus, 0) << whole.standardError;
    std::vector<std::string> played = tonesWithoutTimes(readFileText(dir_ / "tones.txt"));
    std::vector<std::string> all = tonesWithoutTimes(readFileText(headless / "tones.txt"));
    ASSERT_FALSE(played.empty());
    ASSERT_LE(played.size(), all.size());
    EXPECT_EQ(played, std::vector<std::string>(all.begin(), all.begin() + played.size()));
}

} // namespace
