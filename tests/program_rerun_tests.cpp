// The program run again in the same process, as a front end runs it for "play another
// picture": after a different run in between, the same picture and keys give the same
// transcript, tone log, companion file and screens as the first run.

#include "driver/program_run.h"
#include "host/headless/headless_host.h"
#include "support/attached_machine.h"
#include "support/process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;
using testing_support::readFileBytes;
using testing_support::ScratchDirectory;
using testing_support::writeFileBytes;

// A mode 13 source picture: bands of colours that change along both axes.
Bytes sourcePicture() {
    Bytes file = {0xFD, 0x00, 0xA0, 0x00, 0x00, 0x00, 0xFA};
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            file.push_back(static_cast<unsigned char>((x / 16 + y / 10 * 3) % 64));
    return file;
}

struct RunRecord {
    int exitCode = -1;
    std::string transcript;
    std::vector<std::string> tones;
    Bytes companion;
    std::vector<Bytes> screens;
};

enum class Picture { Present, Missing };

RunRecord runInThisProcess(const std::string& script, Picture picture = Picture::Present) {
    ScratchDirectory dir;
    if (picture == Picture::Present)
        writeFileBytes(dir / "PELUNDO3.BSV", sourcePicture());
    hostio::HeadlessOutputs outputs;
    outputs.screensDir = dir / "screens";
    hostio::HeadlessHost host(testing_support::scriptKeys(script), outputs);
    platform::MachineConfig config;
    config.directory = dir.path();
    RunRecord record;
    record.exitCode = runProgramOnce(host, config).exitCode;
    host.finish();
    record.transcript = host.transcriptText();
    record.tones = host.toneLogLines();
    if (std::filesystem::exists(dir / "PELUNDO3.ZEL"))
        record.companion = readFileBytes(dir / "PELUNDO3.ZEL");
    std::vector<std::filesystem::path> screens;
    for (const auto& entry : std::filesystem::directory_iterator(dir / "screens"))
        screens.push_back(entry.path());
    std::sort(screens.begin(), screens.end());
    for (const auto& screen : screens)
        record.screens.push_back(readFileBytes(screen));
    return record;
}

// The whole picture, top down, left to right, a faster tempo one second in.
const std::string wholeRun =
    "13{Enter}{Enter}{Enter}0{Enter}A{Enter}S{Enter}L{Enter}R{Enter}R{Enter}S{Enter}{Enter}"
    "{Enter}{at 1}--{untimed}{Enter}{Enter}{Enter}";

// Other answers, tempo and octave changed, stopped with "/" half a second in, with two keys
// typed ahead that no wait takes: the run ends with the error trap armed, keys in the keyboard
// buffer and every global of the program holding another value than after the whole run.
const std::string otherRun =
    "13{Enter}{Enter}{Enter}5{Enter}B{Enter}D{Enter}A{Enter}C{Enter}L{Enter}G{Enter}{Enter}"
    "{Enter}{at 0.2}+++8{at 0.5}/{at 0.6}wxyz";

// The source picture missing: the run ends on its failure report (an armed trap would skip it).
const std::string failingRun = "13{Enter}{Enter}";

} // namespace

TEST(ProgramRerun, ARunAfterAnotherIsTheSameAsTheFirst) {
    const RunRecord first = runInThisProcess(wholeRun);
    const RunRecord firstFailing = runInThisProcess(failingRun, Picture::Missing);
    const RunRecord other = runInThisProcess(otherRun);
    const RunRecord again = runInThisProcess(wholeRun);
    runInThisProcess(otherRun);
    const RunRecord againFailing = runInThisProcess(failingRun, Picture::Missing);

    // The runs are real: the whole run played its tiles, the other one differs from it, the
    // failing one ended on its report.
    EXPECT_EQ(first.exitCode, 0);
    EXPECT_GT(first.tones.size(), 100u);
    EXPECT_EQ(first.companion.size(), 64011u);
    EXPECT_NE(other.tones, first.tones);
    EXPECT_NE(firstFailing.transcript.find("File non trovato"), std::string::npos);

    EXPECT_EQ(again.exitCode, first.exitCode);
    EXPECT_EQ(again.transcript, first.transcript);
    EXPECT_EQ(again.tones, first.tones);
    EXPECT_TRUE(again.companion == first.companion) << "companion files differ";
    EXPECT_EQ(again.screens.size(), first.screens.size());
    EXPECT_TRUE(again.screens == first.screens) << "screens differ";
    EXPECT_EQ(againFailing.transcript, firstFailing.transcript);
    EXPECT_TRUE(againFailing.screens == firstFailing.screens) << "screens differ";
}
