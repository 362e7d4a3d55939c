// The notices that tell the user, on standard error and in English, what the emulated screen
// shows only in the program's own terms. The program's output and exit status stay its own.

#include "support/process.h"

#include <gtest/gtest.h>

using testing_support::runPelundo3;
using testing_support::runProcess;
using testing_support::ScratchDirectory;

namespace {

// A missing picture file ends the program on report 53, with status 1 (--strict is accepted
// and changes nothing), and the user is told how to give the program a picture.
TEST(Notices, AFailureReportIsToldInEnglishWithStatusOne) {
    ScratchDirectory dir;
    const std::string notice = "pelundo3: the program ended on failure report 53, file not found "
                               "(File non trovato), at line 0\n"
                               "pelundo3: there is no picture file PELUNDO3.BSV in " +
                               dir.path().string() +
                               ": name the picture to play (pelundo3 PICTURE), or make the file "
                               "with pelundo3-import PICTURE --mode N\n";
    auto plain = runPelundo3({"--keys", "-", "--dir", dir.path().string()}, "13{Enter}{Enter}");
    EXPECT_EQ(plain.exitStatus, 1);
    EXPECT_EQ(plain.standardError, notice);
    auto strict =
        runPelundo3({"--strict", "--keys", "-", "--dir", dir.path().string()}, "13{Enter}{Enter}");
    EXPECT_EQ(strict.exitStatus, 1);
    EXPECT_EQ(strict.standardError, notice);
    EXPECT_EQ(strict.standardOutput, plain.standardOutput);
}

// A mode the adapter does not offer ends the program on report 5; the user is told the
// adapter's modes.
TEST(Notices, AModeTheAdapterLacksIsToldWithTheModesItHas) {
    ScratchDirectory dir;
    struct Case {
        const char* adapter;
        const char* mode;
        const char* advice;
    };
    for (const Case& c :
         {Case{"vga", "3", "the VGA adapter has no mode 3; it offers modes 1, 2, 7-13"},
          Case{"ega", "13", "the EGA adapter has no mode 13; it offers modes 1, 2, 7-10"},
          Case{"cga", "13", "the CGA adapter has no mode 13; it offers modes 1, 2"}}) {
        auto run =
            runPelundo3({"--keys", "-", "--adapter", c.adapter, "--dir", dir.path().string()},
                        std::string(c.mode) + "{Enter}{Enter}");
        EXPECT_EQ(run.exitStatus, 1) << c.adapter;
        EXPECT_EQ(run.standardError,
                  "pelundo3: the program ended on failure report 5, illegal function call "
                  "(Chiamata di funzione non lecita), at line 0\npelundo3: " +
                      std::string(c.advice) + " (another adapter: --adapter NAME)\n")
            << c.adapter;
    }
}

// A picture file made for mode 1 (segment B800) answered with mode 13 (A000) shows nothing.
TEST(Notices, APictureForAnotherModeIsToldWithTheModesItWasMadeFor) {
    ScratchDirectory dir;
    const std::string tools = PELUNDO3_TOOLS_DIR;
    ASSERT_EQ(
        runProcess(tools + "/pelundo3-sample", {"--mode", "1", "-o", (dir / "s.png").string()})
            .exitStatus,
        0);
    ASSERT_EQ(runProcess(tools + "/pelundo3-import", {(dir / "s.png").string(), "--mode", "1", "-o",
                                                      (dir / "PELUNDO3.BSV").string()})
                  .exitStatus,
              0);
    auto run = runPelundo3({"--keys", "-", "--dir", dir.path().string()},
                           "13{Enter}{Enter}{Enter}{Ctrl+C}");
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.standardError,
              "pelundo3: the picture file holds display memory at segment B800, for modes 1 and "
              "2; mode 13 shows segment A000, so nothing of the picture shows\n");
    // The same picture answered with its own mode: no notice.
    auto own = runPelundo3({"--keys", "-", "--dir", dir.path().string()},
                           "1{Enter}{Enter}{Enter}{Ctrl+C}");
    EXPECT_EQ(own.standardError, "");
}

} // namespace
