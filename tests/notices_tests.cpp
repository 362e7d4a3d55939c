// The notices that tell the user, on standard error and in English, what the emulated screen
// shows only in the program's own terms. The program's output and exit status stay its own.

#include "support/process.h"

#include <gtest/gtest.h>

using testing_support::runPelundo3;
using testing_support::ScratchDirectory;

namespace {

// A missing picture file ends the program on report 53; --strict turns that into status 1.
TEST(Notices, AFailureReportIsToldInEnglishAndStrictMakesItStatusOne) {
    ScratchDirectory dir;
    const std::string notice = "pelundo3: the program ended on failure report 53, file not found "
                               "(File non trovato), at line 0\n";
    auto plain = runPelundo3({"--keys", "-", "--dir", dir.path().string()}, "13{Enter}{Enter}");
    EXPECT_EQ(plain.exitStatus, 0);
    EXPECT_EQ(plain.standardError, notice);
    auto strict =
        runPelundo3({"--strict", "--keys", "-", "--dir", dir.path().string()}, "13{Enter}{Enter}");
    EXPECT_EQ(strict.exitStatus, 1);
    EXPECT_EQ(strict.standardError, notice);
    EXPECT_EQ(strict.standardOutput, plain.standardOutput);
}

} // namespace
