// The sound-settings dialogue and the live playback keys, run in-process on the headless host.

#include "driver/mode_geometry.h"
#include "driver/program_texts.h"
#include "host/common/key_script.h"
#include "host/headless/headless_host.h"
#include "platform/base/errors.h"
#include "platform/base/host.h"
#include "platform/console/keyboard.h"
#include "platform/machine/machine.h"
#include "sonify/playback_controls.h"
#include "sonify/sound_settings.h"
#include "support/attached_machine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// A fresh machine on a headless host that types the given key script.
class HeadlessMachine {
  public:
    // The script is translated to key presses up front, so the whole dialogue must be answerable
    // from it before the machine is built.
    explicit HeadlessMachine(const std::string& script)
        : host_(testing_support::scriptKeys(script)), attached_(host_) {}
    const std::string& transcript() const { return host_.transcriptText(); }

  private:
    // Must stay declared before attached_: members are constructed in declaration order and
    // attached_ is given a reference to this host. Destruction runs in reverse, so the host
    // outlives the attachment.
    hostio::HeadlessHost host_;
    testing_support::AttachedMachine attached_;
};

// The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa".
std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Runs the dialogue on the geometry of a display mode; the machine types the answers.
void runDialogue(float mode) {
    // The geometry has to be computed before the dialogue, because the scan plan depends on it: a
    // start at the bottom is row 199 in mode 13 but row 479 in mode 11. The results land in the
    // globals soundSettings and scanPlan, which the tests read afterwards.
    computeModeGeometry(mode);
    creditLine = "credit";
    runSoundSettingsDialogue();
}

TEST(SoundSettingsDialogue, ShowsTheHeadingAndAsksEveryQuestionInOrder) {
    // The first Enter answers the silence colour; the six letters then follow the order of the
    // prompts listed below.
    HeadlessMachine machine("{Enter}b{Enter}s{Enter}a{Enter}c{Enter}l{Enter}g{Enter}");
    runDialogue(13);

    const std::string expectedStart = "\"credit\"\n\n\"      IMPOSTAZIONE DEI SUONI:      \"\n\n"
                                      "Colore del SILENZIO (sfondo): ";
    EXPECT_EQ(machine.transcript().substr(0, expectedStart.size()), expectedStart);
    const std::vector<std::string> prompts = {
        "INIZIO dal (B)asso o dall' (A)lto: ", "...da (D)estra o da (S)inistra: ",
        "Tasselli (A)mpi o (L)imitati: ",      "Scansione per (R)ighe o (C)olonne: ",
        "Banda (L)arga o (R)istretta: ",       "Ritmo (G)aussiano o (S)erpentino: "};
    std::size_t at = 0;
    for (const std::string& prompt : prompts) {
        // Searching from the end of the previous prompt is what proves the order. A miss must stop
        // the test here, since adding to npos would wrap round and restart the search near the
        // beginning.
        std::size_t found = machine.transcript().find(prompt, at);
        ASSERT_NE(found, std::string::npos) << prompt;
        EXPECT_EQ(occurrences(machine.transcript(), prompt), 1u) << prompt;
        at = found + prompt.size();
    }

    // Lower-case answers are stored as the upper-case letter; Enter alone is silence colour 0.
    EXPECT_EQ(soundSettings.silenceColour, 0.0f);
    EXPECT_EQ(soundSettings.verticalStart, "B");
    EXPECT_EQ(soundSettings.horizontalStart, "S");
    EXPECT_EQ(soundSettings.tileHeight, "A");
    EXPECT_EQ(soundSettings.scanOrder, "C");
    EXPECT_EQ(soundSettings.band, "L");
    EXPECT_EQ(soundSettings.rhythm, "G");
}

TEST(SoundSettingsDialogue, RejectedAnswersBringTheSamePromptBackSilently) {
    // Empty, a whole word, a digit and two letters are refused; blanks around a letter are not.
    HeadlessMachine machine("-5{Enter}"
                            "{Enter}Basso{Enter}5{Enter}BA{Enter}  a  {Enter}"
                            "D{Enter}L{Enter}R{Enter}R{Enter}S{Enter}");
    runDialogue(13);

    const std::string prompt = "INIZIO dal (B)asso o dall' (A)lto: ";
    // Four refused answers plus the accepted "  a  " make five showings of the prompt.
    EXPECT_EQ(occurrences(machine.transcript(), prompt), 5u);
    EXPECT_EQ(machine.transcript().find("Ricominciare"), std::string::npos);
    // A negative silence colour is taken as it is, without a range check.
    EXPECT_EQ(soundSettings.silenceColour, -5.0f);
    EXPECT_EQ(soundSettings.verticalStart, "A");
    // The question after the refusals still gets its own answer, so the refused lines did not
    // shift the script.
    EXPECT_EQ(soundSettings.horizontalStart, "D");
}

TEST(SoundSettingsDialogue, KeepsAFractionalSilenceColourUnchanged) {
    HeadlessMachine machine("2.5{Enter}A{Enter}S{Enter}L{Enter}R{Enter}R{Enter}S{Enter}");
    runDialogue(13);
    EXPECT_EQ(soundSettings.silenceColour, 2.5f);
}

// One display mode and four answers with the plan they must give. Ends are inclusive pixel
// coordinates, and a start above its end means a backward walk. For "BDAR" in mode 13 the rows are
// the outer axis, 199 down to 0 in tiles of 10, and the columns the inner one, 319 down to 0 in
// tiles of 8. "BDLC" swaps the axes: columns outside in steps of 8, rows inside in steps of 5.
struct PlanCase {
    float mode;
    std::string answers; // vertical, horizontal, tile height, scan order
    ScanPlan plan;
};

class ScanPlanDerivation : public ::testing::TestWithParam<PlanCase> {};

TEST_P(ScanPlanDerivation, FollowsTheAnswers) {
    const PlanCase& c = GetParam();
    std::string script = "0{Enter}";
    for (char letter : c.answers)
        script += std::string(1, letter) + "{Enter}";
    // Band and rhythm complete the dialogue; they have no part in the values compared below.
    script += "L{Enter}S{Enter}";
    HeadlessMachine machine(script);
    runDialogue(c.mode);

    EXPECT_EQ(scanPlan.outerStart, c.plan.outerStart);
    EXPECT_EQ(scanPlan.outerEnd, c.plan.outerEnd);
    EXPECT_EQ(scanPlan.innerStart, c.plan.innerStart);
    EXPECT_EQ(scanPlan.innerEnd, c.plan.innerEnd);
    EXPECT_EQ(scanPlan.outerTileSize, c.plan.outerTileSize);
    EXPECT_EQ(scanPlan.innerTileSize, c.plan.innerTileSize);
}

// ScanPlan fields: outerStart, outerEnd, innerStart, innerEnd, outerTileSize, innerTileSize.
INSTANTIATE_TEST_SUITE_P(Plans, ScanPlanDerivation,
                         ::testing::Values(PlanCase{13, "BDAR", {199, 0, 319, 0, 10, 8}},
                                           PlanCase{13, "ASLR", {0, 199, 0, 319, 5, 8}},
                                           PlanCase{13, "ASAC", {0, 319, 0, 199, 8, 10}},
                                           PlanCase{13, "BDLC", {319, 0, 199, 0, 8, 5}},
                                           PlanCase{11, "BSAR", {479, 0, 0, 639, 10, 8}},
                                           PlanCase{11, "ADLC", {639, 0, 0, 479, 8, 5}}));

// The live keys applied straight to the controls, as the scanner hands them over.
class PlaybackKeys : public ::testing::Test {
  protected:
    // The controls are global and would carry over from one test to the next. The expected values
    // count from the initial durationFactor of 1.
    void SetUp() override {
        platform::resetErrorState();
        playbackControls = {};
    }
    // The handler takes no argument: it reads the key from the global lastKey, which must
    // therefore be set first.
    void press(const platform::Text& key) {
        lastKey = key;
        handlePlaybackKey();
    }
};

TEST_F(PlaybackKeys, MinusShortensDownToZeroAndBouncesBack) {
    // Steps are eighths, which a float holds exactly, so exact comparison is sound. From 0 the
    // next "-" gives 0.125 instead of going negative, and the one after returns to 0.
    const std::vector<float> expected = {0.875f, 0.75f, 0.625f, 0.5f, 0.375f, 0.25f,
                                         0.125f, 0.0f,  0.125f, 0.0f, 0.125f};
    for (float factor : expected) {
        press("-");
        EXPECT_EQ(playbackControls.durationFactor, factor);
        // Negative zero compares equal to 0, so the check above would let it through; the sign bit
        // tells them apart.
        EXPECT_FALSE(std::signbit(playbackControls.durationFactor));
    }
}

TEST_F(PlaybackKeys, PlusLengthensWithoutLimitAndStarRestoresTheStart) {
    for (int i = 0; i < 8; ++i)
        press("+");
    EXPECT_EQ(playbackControls.durationFactor, 2.0f);
    for (int i = 0; i < 200; ++i)
        press("+");
    // 2 + 200 / 8 = 27, with no upper limit in the way.
    EXPECT_EQ(playbackControls.durationFactor, 27.0f);
    // Sets a known octave, to show that "*" restores the duration factor and leaves the octave
    // alone.
    press("5");
    press("*");
    EXPECT_EQ(playbackControls.durationFactor, 1.0f);
    EXPECT_EQ(playbackControls.octave, 5.0f);
}

TEST_F(PlaybackKeys, DigitsSetTheOctaveOutright) {
    for (char digit = '0'; digit <= '9'; ++digit) {
        // Starting each time from octave 7 shows that the digit replaces the old value instead of
        // adding to it or depending on the previous digit.
        press("7");
        press(std::string(1, digit));
        EXPECT_EQ(playbackControls.octave, float(digit - '0'));
    }
}

TEST_F(PlaybackKeys, EveryOtherKeyChangesNothing) {
    // Both values differ from the starting ones, so a key that wrongly restored the defaults would
    // be noticed as well.
    playbackControls = {0.625f, 3};
    std::vector<platform::Text> others;
    for (int byte = 1; byte < 256; ++byte) {
        const char c = static_cast<char>(byte);
        // Leaves out the fourteen keys with a meaning during playback, "/" among them.
        if (std::string("-+*/0123456789").find(c) == std::string::npos)
            others.push_back(std::string(1, c));
    }
    // The scan codes cover the whole byte range, including 43 and 48 to 57, the character codes of
    // "+" and the digits; an extended key with such a code must not be taken for the plain one.
    for (int scanCode = 0; scanCode < 256; ++scanCode)
        others.push_back(platform::keys::extended(static_cast<unsigned char>(scanCode)));
    for (const platform::Text& key : others) {
        press(key);
        // The controls are not reset between keys, so the test stops at the first one that changes
        // them and prints its last byte as a number.
        ASSERT_EQ(playbackControls.durationFactor, 0.625f) << int(key.back());
        ASSERT_EQ(playbackControls.octave, 3.0f) << int(key.back());
    }
}

} // namespace
