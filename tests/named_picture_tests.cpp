// A picture named on the command line and the answers given with --answers: a run that plays
// straight away, the same as importing the picture and typing the answers, and that writes
// nothing beside the companion file and the outputs named.

#include "host/common/key_script.h"
#include "host/common/key_script_player.h"
#include "support/process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

namespace fs = std::filesystem;
using testing_support::readFileBytes;
using testing_support::readFileText;
using testing_support::runPelundo3;
using testing_support::runProcess;
using testing_support::ScratchDirectory;

namespace {

const std::string tools = PELUNDO3_TOOLS_DIR;

// The keys a user types for the answers 13,0,ASLRRS: each answer and Enter, and a key at
// every key wait (two in the image phase, two before the scan, the final save, two in the
// ending).
const std::string typedRun = "13{Enter}{Enter}{Enter}0{Enter}A{Enter}S{Enter}L{Enter}R{Enter}"
                             "R{Enter}S{Enter}{Enter}{Enter}{Enter}{Enter}{Enter}";

std::set<std::string> namesIn(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return names;
}

std::string keysOf(const hostio::KeyScript& keys) {
    std::string text;
    for (std::size_t i = 0; i < keys.size(); ++i)
        text += keys[i].key == "\r" ? std::string("|") : keys[i].key;
    return text;
}

TEST(Answers, AListBecomesTheKeysOfItsAnswersEachWithEnter) {
    struct Case {
        const char* list;
        const char* keys; // | is Enter
    };
    for (const Case& c :
         {Case{"13,0,ASLRRS", "13|0|A|S|L|R|R|S|"}, Case{"13,,A", "13||A|"},
          Case{" 13 , 2.5 ", "13|2.5|"}, Case{"1,b,{x}", "1|b|{x}|"}, Case{"", "|"}}) {
        hostio::KeyScript keys;
        std::string error;
        ASSERT_TRUE(hostio::parseAnswers(c.list, keys, error)) << c.list << ": " << error;
        EXPECT_EQ(keysOf(keys), c.keys) << c.list;
    }
    hostio::KeyScript keys;
    std::string error;
    EXPECT_FALSE(hostio::parseAnswers("13\n0", keys, error));
    EXPECT_EQ(error, "--answers: an answer holds no tab or line break");
}

// A photo named on the command line plays as the same photo imported first, with the same
// answers typed; the folder then holds the companion file and the outputs named, and an
// existing picture file there is neither read nor touched.
TEST(NamedPicture, APhotoPlaysAsItsImportWithTheAnswersTyped) {
    ScratchDirectory work;
    ASSERT_EQ(
        runProcess(tools + "/pelundo3-sample", {"-o", (work / "photo.png").string()}).exitStatus,
        0);
    ScratchDirectory imported;
    ASSERT_EQ(runProcess(tools + "/pelundo3-import", {(work / "photo.png").string(), "--mode", "13",
                                                      "-o", (imported / "PELUNDO3.BSV").string()})
                  .exitStatus,
              0);
    auto typed = runPelundo3(
        {"--keys", "-", "--tones", (work / "typed.txt").string(), "--dir", imported.path()},
        typedRun);
    ASSERT_EQ(typed.exitStatus, 0) << typed.standardError;

    ScratchDirectory run;
    const std::vector<unsigned char> stranger{'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c'};
    testing_support::writeFileBytes(run / "pelundo3.bsv", stranger);
    const auto strangerTime = fs::last_write_time(run / "pelundo3.bsv");
    auto named = runProcess(PELUNDO3_BINARY,
                            {"--headless", "--answers", "13,0,ASLRRS", "--tones", "tones.txt",
                             (work / "photo.png").string()},
                            {}, run.path());
    ASSERT_EQ(named.exitStatus, 0) << named.standardError;
    EXPECT_EQ(named.standardError, "");
    EXPECT_EQ(readFileText(run / "tones.txt"), readFileText(work / "typed.txt"));
    EXPECT_EQ(named.standardOutput, typed.standardOutput);
    EXPECT_EQ(readFileBytes(run / "PELUNDO3.ZEL"), readFileBytes(imported / "PELUNDO3.ZEL"));
    EXPECT_EQ(namesIn(run.path()),
              (std::set<std::string>{"PELUNDO3.ZEL", "pelundo3.bsv", "tones.txt"}));
    EXPECT_EQ(readFileBytes(run / "pelundo3.bsv"), stranger);
    EXPECT_EQ(fs::last_write_time(run / "pelundo3.bsv"), strangerTime);
}

// A picture file given by path is the program's picture as it is, byte for byte.
TEST(NamedPicture, APictureFileByPathIsReadAsItIs) {
    ScratchDirectory work;
    ASSERT_EQ(runProcess(tools + "/pelundo3-sample",
                         {"--mode", "1", "-o", (work / "sample.png").string()})
                  .exitStatus,
              0);
    ASSERT_EQ(runProcess(tools + "/pelundo3-import", {(work / "sample.png").string(), "--mode", "1",
                                                      "-o", (work / "PELUNDO3.BSV").string()})
                  .exitStatus,
              0);
    const std::string answersTyped = "1{Enter}{Enter}{Enter}0{Enter}B{Enter}D{Enter}A{Enter}"
                                     "C{Enter}L{Enter}G{Enter}{Enter}{Enter}{Enter}{Enter}{Enter}";
    auto typed = runPelundo3({"--keys", "-", "--dir", work.path()}, answersTyped);
    ASSERT_EQ(typed.exitStatus, 0) << typed.standardError;

    fs::copy_file(work / "PELUNDO3.BSV", work / "mine.bsv");
    ScratchDirectory run;
    auto named = runPelundo3({"--headless", "--answers", "1,0,BDACLG", "--dir", run.path(),
                              (work / "mine.bsv").string()});
    ASSERT_EQ(named.exitStatus, 0) << named.standardError;
    EXPECT_EQ(named.standardOutput, typed.standardOutput);
    EXPECT_EQ(namesIn(run.path()), std::set<std::string>{"PELUNDO3.ZEL"});
}

// What the user is told when a run cannot go on as asked: each exact line and exit status.
TEST(NamedPicture, MistakesAreToldWithWhatToDo) {
    ScratchDirectory dir;
    ASSERT_EQ(
        runProcess(tools + "/pelundo3-sample", {"-o", (dir / "photo.png").string()}).exitStatus, 0);
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string lastLine;
    };
    const std::string missing = (dir / "nothing.png").string();
    std::vector<Case> cases{
        {{"--headless", "--answers", "13", missing},
         2,
         "pelundo3: cannot read the picture " + missing + ": "},
        {{"--headless", "--answers", "13", dir.path().string()},
         2,
         "pelundo3: cannot read the picture " + dir.path().string() + ": "},
        {{"--headless", "--answers", "13", "--dir", dir.path().string(),
          (dir / "photo.png").string()},
         2,
         "pelundo3: the program asks for more answers than --answers gives: add the rest to the "
         "list, or type them with --keys\n"},
    };
    for (const Case& c : cases) {
        auto run = runPelundo3(c.args);
        EXPECT_EQ(run.exitStatus, c.status) << c.args.back();
        EXPECT_NE(run.standardError.find(c.lastLine), std::string::npos)
            << c.args.back() << ": " << run.standardError;
    }
}

} // namespace
