// The program's spine, run as a user runs it: the pelundo3 binary, headless, with key scripts.

#include "support/process.h"

#include <gtest/gtest.h>
#include <regex>

using testing_support::runPelundo3;
using testing_support::ScratchDirectory;

namespace {

// The quotation marks and the 23 spaces on either side belong to the expected output, which is
// compared byte for byte.
const std::string title = "\"" + std::string(23, ' ') +
                          "ZEL-Vortenza: QuAdRi SuOnAtI ~ ~ ~ :Eco-Lume!" + std::string(23, ' ') +
                          "\"\n";
// The escapes are the two UTF-8 bytes of the degree sign.
const std::string modePrompt = "Schermo N\xC2\xB0 (1..2, 7..11, 13): ";
// Built from title, so it must stay below it: constants of one source file are initialised in the
// order they are written.
const std::string opening = "\f\n" + title + "\n\n\n";

} // namespace

// 5 and 12 fall in the gaps of the offered ranges and 13.5 is no whole number. Each answer is
// echoed and followed by the prompt alone, without the title. Ctrl+C counts as a normal end, hence
// exit status 0.
TEST(Spine, RefusedModesAskAgainAndCtrlCInterrupts) {
    ScratchDirectory dir;
    auto run = runPelundo3({"--headless", "--keys", "-", "--dir", dir.path().string()},
                           "5{Enter}12{Enter}13.5{Enter}{Ctrl+C}");
    EXPECT_EQ(run.exitStatus, 0) << run.standardError;
    EXPECT_EQ(run.standardOutput, opening + modePrompt + "5\n" + modePrompt + "12\n" + modePrompt +
                                      "13.5\n" + modePrompt + "\n*Interruzione*\n");
    EXPECT_EQ(run.standardError, "");
}

// The scratch folder is empty, so the source file cannot be found. The second Enter answers the
// wait for a key that follows the notices; without it the script would run out and the exit status
// would be 2.
TEST(Spine, MissingSourceFileEndsWithItsReport) {
    ScratchDirectory dir;
    auto run = runPelundo3({"--headless", "--keys", "-", "--dir", dir.path().string()},
                           "13{Enter}{Enter}");
    EXPECT_EQ(run.exitStatus, 1); // a failure report is a failure to the shell
    std::string notices = "File Grafico-BasicSave da 'musicare': pelundo3.bsv\n\n"
                          "\"ANCHE DOPO la SCHERMATA, premi un tasto per continuare...\"\n"
                          "\"salver\xC3\xB2 lo stesso file con estensione .ZEL\"\n"
                          "\"ma, solo alla fine, scambier\xC3\xB2 i COLORI pari/dispari.\"\n";
    EXPECT_EQ(run.standardOutput,
              opening + modePrompt + "13\n" + notices + "\f" +
                  "\nFile non trovato nel riga 0 del modulo PELUNDO3 all'indirizzo 0019:0009\n");
    // The failure must come before the converted file is created.
    EXPECT_FALSE(std::filesystem::exists(dir / "PELUNDO3.ZEL"));
}

TEST(Spine, AReportLocationIsTheStepAndTheService) {
    // A negative answer is accepted, then the mode switch of step 18 refuses it.
    ScratchDirectory dir;
    auto run = runPelundo3({"--headless", "--keys", "-", "--dir", dir.path().string()},
                           "-1{Enter}{Enter}");
    EXPECT_EQ(run.exitStatus, 1);
    std::smatch m;
    // The match holds positions inside run.standardOutput, so that string must outlive m. The
    // pattern admits any four hexadecimal digits on each side; a wrong location then fails in the
    // comparisons below, which show its value.
    ASSERT_TRUE(std::regex_search(
        run.standardOutput, m,
        std::regex("\nChiamata di funzione non lecita nel riga 0 del "
                   "modulo PELUNDO3 all'indirizzo ([0-9A-F]{4}):([0-9A-F]{4})\n$")))
        << run.standardOutput;
    EXPECT_EQ(m[1], "0018");
    EXPECT_EQ(m[2], "0003");
}

// Exit status 2 marks a failure of the host or its options, as against 1 for an error the program
// itself reports on its screen.
TEST(Spine, HostFailuresSayWhatAndExitWithTwo) {
    ScratchDirectory dir;
    struct Case {
        std::vector<std::string> args;
        std::string keys;
        std::string message;
    };
    // /dev/zero never ends and shows no useful size, so the limit has to apply to the bytes
    // actually read. The last script stops before Enter, while the answer is still being typed.
    for (const Case& c : {
             Case{{"--bogus"}, "", "pelundo3: unknown option '--bogus'"},
             Case{{"--adapter", "amiga"}, "", "pelundo3: unknown adapter 'amiga'"},
             Case{{"--keys", (dir / "missing.txt").string()},
                  "",
                  "pelundo3: cannot read the key script"},
             Case{{"--keys", dir.path().string()}, "", "pelundo3: cannot read the key script"},
             Case{{"--keys", "/dev/zero"},
                  "",
                  "pelundo3: the key script /dev/zero is larger than 64 MiB"},
             Case{{"--keys", "-"}, "{Nope}", "pelundo3: key script line 1: unknown token {Nope}"},
             Case{{"--keys", "-", "--dir", dir.path().string()},
                  "13",
                  "pelundo3: the key script ended while the program waits for a key"},
         }) {
        auto run = runPelundo3(c.args, c.keys);
        EXPECT_EQ(run.exitStatus, 2) << c.message;
        // rfind with position 0 tests for a prefix, so details may follow the message; the count
        // of line ends then holds the whole report to one line.
        EXPECT_EQ(run.standardError.rfind(c.message, 0), 0u) << run.standardError;
        EXPECT_EQ(std::count(run.standardError.begin(), run.standardError.end(), '\n'), 1)
            << run.standardError;
    }
}

TEST(Spine, HelpAndVersion) {
    auto help = runPelundo3({"--help"});
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_NE(help.standardOutput.find("--headless"), std::string::npos);
    auto version = runPelundo3({"--version"});
    EXPECT_EQ(version.exitStatus, 0);
    // Only the name is checked, so a new version number does not break the test.
    EXPECT_EQ(version.standardOutput.rfind("pelundo3 ", 0), 0u);
}

TEST(Spine, NoDisplaySuggestsHeadless) {
    // Both display variables are removed from the child's environment, so the result is the same
    // on a desktop and on a machine without one.
    auto run = testing_support::runProcess(
        "/usr/bin/env", {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", PELUNDO3_BINARY});
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_NE(run.standardError.find("--headless"), std::string::npos) << run.standardError;
}

TEST(Spine, AFailedOutputLeavesNoFileBehind) {
    ScratchDirectory dir;
    // The key script runs out, so the run fails: no WAV or tone log may be left.
    auto run = runPelundo3({"--keys", "-", "--dir", dir.path().string(), "--wav",
                            (dir / "out.wav").string(), "--tones", (dir / "tones.txt").string()},
                           "13{Enter}");
    EXPECT_EQ(run.exitStatus, 2);
    // Any entry at all is a failure, which also covers temporary files under other names.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        ADD_FAILURE() << "left behind: " << entry.path();
}
