// The English guide follows a whole run of the program: every question, every key wait and
// the music, each in its turn, a refused answer told as such; and the keys each step takes.

#include "driver/program_run.h"
#include "host/common/english_guide.h"
#include "host/headless/headless_host.h"
#include "support/attached_machine.h"
#include "support/process.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testing_support::ScratchDirectory;
using testing_support::writeFileBytes;

// A headless host that feeds the guide and notes each step it enters ("id" or "id refused").
// Its console counts as a terminal, so that the exit's own wait is met too.
class GuidedHost : public hostio::HeadlessHost {
  public:
    using HeadlessHost::HeadlessHost;
    void consoleOutput(std::string_view cp437) override {
        HeadlessHost::consoleOutput(cp437);
        guide.consoleOutput(cp437);
        note();
    }
    void keyWaitBegins(const platform::Display& screen) override {
        HeadlessHost::keyWaitBegins(screen);
        guide.keyWaitBegins();
        note();
    }
    void tileBegins(const platform::TileInfo& tile) override {
        HeadlessHost::tileBegins(tile);
        guide.tileBegins();
        note();
    }
    bool consoleRedirected() override { return false; }

    hostio::EnglishGuide guide;
    std::vector<std::string> steps{"start"};

  private:
    void note() {
        if (guide.changes() == seen_)
            return;
        seen_ = guide.changes();
        steps.push_back(std::string(guide.step().id) + (guide.answerRefused() ? " refused" : ""));
    }
    std::uint64_t seen_ = 0;
};

std::vector<std::string> stepsOfRun(const std::string& script, bool withPicture = true) {
    ScratchDirectory dir;
    if (withPicture) {
        std::vector<unsigned char> file = {0xFD, 0x00, 0xA0, 0x00, 0x00, 0x00, 0xFA};
        for (int i = 0; i < 320 * 200; ++i)
            file.push_back(static_cast<unsigned char>(i % 7));
        writeFileBytes(dir / "PELUNDO3.BSV", file);
    }
    GuidedHost host(testing_support::scriptKeys(script), hostio::HeadlessOutputs{});
    platform::MachineConfig config;
    config.directory = dir.path();
    runProgramOnce(host, config);
    return host.steps;
}

TEST(EnglishGuide, FollowsAWholeRunStepByStep) {
    // "x" and "ALTO" are refused at the first choice (told once: the guide does not change
    // for the second); "/" stops the music.
    const std::vector<std::string> steps = stepsOfRun(
        "13{Enter}{Enter}{Enter}0{Enter}x{Enter}ALTO{Enter}A{Enter}S{Enter}L{Enter}R{Enter}"
        "R{Enter}S{Enter}{Enter}{Enter}{at 0.5}/{untimed}{Enter}{Enter}{Enter}");
    const std::vector<std::string> expected = {
        "start",      "mode",    "notice",   "picture",
        "saved",      "silence", "vertical", "vertical refused",
        "horizontal", "tiles",   "order",    "band",
        "rhythm",     "keys",    "restored", "playing",
        "ending",     "exit"};
    EXPECT_EQ(steps, expected);
}

TEST(EnglishGuide, TellsAFailedAnswerAndAnInterruption) {
    // A number the prompt cannot read is asked again; Ctrl+C at the next try interrupts.
    const std::vector<std::string> steps = stepsOfRun("1x{Enter}{Ctrl+C}{Enter}", false);
    const std::vector<std::string> expected = {"start", "mode", "mode refused", "interrupted",
                                               "exit"};
    EXPECT_EQ(steps, expected);
}

TEST(EnglishGuide, EachStepNamesTheKeysThatAnswerIt) {
    hostio::EnglishGuide guide;
    EXPECT_EQ(guide.step().keys, hostio::GuideKeys::None);
    guide.consoleOutput("\n\"...da (D)estra o da (S)inistra: ");
    EXPECT_EQ(guide.step().keys, hostio::GuideKeys::Letters);
    EXPECT_EQ(guide.step().letters, "DS");
    // The prompt's text split over two outputs is still met.
    guide.consoleOutput("Colore del SILEN");
    guide.consoleOutput("ZIO (sfondo): ");
    EXPECT_EQ(guide.step().id, "silence");
    EXPECT_EQ(guide.step().keys, hostio::GuideKeys::Number);
    // An echoed answer is no new question.
    guide.consoleOutput("12");
    EXPECT_EQ(guide.step().id, "silence");
    EXPECT_FALSE(guide.answerRefused());
    guide.tileBegins();
    EXPECT_EQ(guide.step().keys, hostio::GuideKeys::Playback);
    EXPECT_EQ(guide.step().english, hostio::englishPlaybackHelp());
}

} // namespace
