// The output files of a run, as a user meets them: names that are refused before the program
// runs, devices and pipes written as streams, links followed, a full disk that costs only the
// output, and signals that finish every output.

#include "support/process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using testing_support::readFileBytes;
using testing_support::readFileText;
using testing_support::runPelundo3;
using testing_support::runProcess;
using testing_support::ScratchDirectory;
using testing_support::writeFileBytes;

namespace {

// A mode-13 picture with nothing drawn: about four minutes of music, a 22 MB WAV.
const std::vector<unsigned char> blankPicture = {0xFD, 0x00, 0xA0, 0x00, 0x00, 0x00, 0x00};
// The whole dialogue, a tempo change during playback and the key waits of the ending.
const std::string wholeRun = "13{Enter}{Enter}{Enter}0{Enter}A{Enter}S{Enter}L{Enter}R{Enter}"
                             "R{Enter}S{Enter}{Enter}{Enter}{at 1}----{untimed}{Enter}{Enter}"
                             "{Enter}";

void writeText(const fs::path& path, const std::string& text) {
    writeFileBytes(path, std::vector<unsigned char>(text.begin(), text.end()));
}

// A folder ready for a whole run: the picture and the key script.
void prepareRun(const ScratchDirectory& dir) {
    writeFileBytes(dir / "PELUNDO3.BSV", blankPicture);
    writeText(dir / "keys", wholeRun);
}

std::vector<std::string> leftovers(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().find(".part") != std::string::npos)
            names.push_back(entry.path().filename().string());
    return names;
}

std::size_t lineCount(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

} // namespace

TEST(Outputs, NamesThatWouldDestroyAnotherFileAreRefusedBeforeTheRun) {
    ScratchDirectory dir;
    prepareRun(dir);
    const std::vector<unsigned char> companion(64011, 0x21);
    writeFileBytes(dir / "PELUNDO3.ZEL", companion);
    fs::create_directory(dir / "elsewhere");
    fs::create_symlink(dir / "PELUNDO3.BSV", dir / "elsewhere" / "picture-link.wav");
    fs::create_hard_link(dir / "PELUNDO3.ZEL", dir / "elsewhere" / "hard.txt");
    const std::string d = dir.path().string();
    struct Case {
        std::vector<std::string> outputs;
        std::string message;
    };
    for (const Case& c : {
             Case{{"--wav", d + "/PELUNDO3.BSV"}, "option --wav names the picture file"},
             Case{{"--tones", d + "/pelundo3.zel"}, "option --tones names the companion file"},
             Case{{"--wav", d + "/elsewhere/picture-link.wav"}, "names the picture file"},
             Case{{"--tones", d + "/elsewhere/hard.txt"}, "names the companion file"},
             Case{{"--wav", d + "/keys"}, "option --wav names the key script"},
             Case{{"--wav", d + "/x", "--tones", d + "/elsewhere/../x"},
                  "options --wav and --tones name the same file"},
             Case{{"--wav", d + "/missing/out.wav"}, "cannot write the WAV file"},
             Case{{"--tones", d + "/elsewhere"}, "cannot write the tone log"},
         }) {
        std::vector<std::string> args = {"--keys", d + "/keys", "--dir", d};
        args.insert(args.end(), c.outputs.begin(), c.outputs.end());
        auto run = runPelundo3(args);
        EXPECT_EQ(run.exitStatus, 2) << c.message;
        EXPECT_EQ(run.standardOutput, "") << "the program ran: " << c.message;
        EXPECT_EQ(run.standardError.rfind("pelundo3: ", 0), 0u) << run.standardError;
        EXPECT_NE(run.standardError.find(c.message), std::string::npos) << run.standardError;
        EXPECT_EQ(lineCount(run.standardError), 1u) << run.standardError;
    }
    EXPECT_EQ(readFileBytes(dir / "PELUNDO3.BSV"), blankPicture);
    EXPECT_EQ(readFileBytes(dir / "PELUNDO3.ZEL"), companion);
    EXPECT_TRUE(fs::is_symlink(dir / "elsewhere" / "picture-link.wav"));
    EXPECT_FALSE(fs::exists(dir / "x"));
    EXPECT_FALSE(fs::exists(dir / "pelundo3.zel"));
}

// An output name is compared where its write would land: through every link (relative to the
// link's folder, in chains), whether its target exists yet or not.
TEST(Outputs, NamesAreComparedWhereTheirWriteWouldLand) {
    ScratchDirectory dir;
    prepareRun(dir); // no companion file yet
    fs::create_directory(dir / "sub");
    fs::create_symlink("../PELUNDO3.ZEL", dir / "sub" / "t.txt");
    fs::create_symlink("x.wav", dir / "l.txt");
    fs::create_symlink("chain2", dir / "chain1");
    fs::create_symlink("sub/../pelundo3.zel", dir / "chain2");
    fs::create_symlink("loop2", dir / "loop1");
    fs::create_symlink("loop1", dir / "loop2");
    fs::create_symlink("keys", dir / "keys-link");
    const std::string d = dir.path().string();
    struct Case {
        std::vector<std::string> outputs;
        std::string message;
    };
    for (const Case& c : {
             Case{{"--tones", d + "/sub/t.txt"}, "option --tones names the companion file"},
             Case{{"--wav", d + "/chain1"}, "option --wav names the companion file"},
             Case{{"--tones", d + "/l.txt", "--wav", d + "/x.wav"},
                  "options --wav and --tones name the same file"},
             Case{{"--midi", d + "/keys-link"}, "option --midi names the key script"},
             Case{{"--roll", d + "/loop1"}, "cannot write the piano roll " + d + "/loop1: "},
         }) {
        std::vector<std::string> args = {"--keys", d + "/keys", "--dir", d};
        args.insert(args.end(), c.outputs.begin(), c.outputs.end());
        auto run = runPelundo3(args);
        EXPECT_EQ(run.exitStatus, 2) << c.message;
        EXPECT_EQ(run.standardOutput, "") << "the program ran: " << c.message;
        EXPECT_NE(run.standardError.find(c.message), std::string::npos) << run.standardError;
        EXPECT_EQ(lineCount(run.standardError), 1u) << run.standardError;
    }
    EXPECT_FALSE(fs::exists(dir / "PELUNDO3.ZEL"));
    EXPECT_FALSE(fs::exists(dir / "x.wav"));
    EXPECT_EQ(readFileText(dir / "keys"), wholeRun);
}

TEST(Outputs, DevicesAreStreamsAndLinksAreFollowed) {
    ScratchDirectory dir;
    prepareRun(dir);
    fs::create_directory(dir / "real");
    writeText(dir / "real" / "tones.txt", "old\n");
    ::chmod((dir / "real" / "tones.txt").c_str(), 0640);
    fs::create_symlink("real/tones.txt", dir / "tones-link");
    fs::create_symlink("real/new.wav", dir / "wav-link"); // its target does not exist yet
    const std::string d = dir.path().string();

    auto run = runPelundo3({"--keys", d + "/keys", "--dir", d, "--wav", d + "/wav-link", "--tones",
                            d + "/tones-link"});
    ASSERT_EQ(run.exitStatus, 0) << run.standardError;
    EXPECT_TRUE(fs::is_symlink(dir / "tones-link"));
    EXPECT_TRUE(fs::is_symlink(dir / "wav-link"));
    EXPECT_EQ(lineCount(readFileText(dir / "real" / "tones.txt")), 1641u);
    EXPECT_EQ(fs::status(dir / "real" / "tones.txt").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_GT(fs::file_size(dir / "real" / "new.wav"), 20'000'000u);

    // Both outputs into /dev/null: it is written into, never replaced.
    struct stat before {};
    ASSERT_EQ(::stat("/dev/null", &before), 0);
    run = runPelundo3(
        {"--keys", d + "/keys", "--dir", d, "--wav", "/dev/null", "--tones", "/dev/null"});
    EXPECT_EQ(run.exitStatus, 0) << run.standardError;
    struct stat after {};
    ASSERT_EQ(::stat("/dev/null", &after), 0);
    EXPECT_TRUE(S_ISCHR(after.st_mode));
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_rdev, before.st_rdev);
    EXPECT_TRUE(leftovers("/dev").empty());
    EXPECT_TRUE(leftovers(dir.path()).empty());
}

namespace {

// A pelundo3 run in the background, its standard output into a pipe that the test holds.
struct BackgroundRun {
    pid_t pid = -1;
    int output = -1; // the read end of its standard output
};

BackgroundRun startPelundo3(const std::vector<std::string>& args) {
    int out[2];
    if (::pipe(out) != 0)
        throw std::runtime_error("pipe failed");
    BackgroundRun run;
    run.pid = ::fork();
    if (run.pid == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::close(out[1]);
        int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        std::vector<char*> argv{const_cast<char*>(PELUNDO3_BINARY)};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(PELUNDO3_BINARY, argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    run.output = out[0];
    return run;
}

// Reads until count bytes have arrived (or the end).
std::string readBytes(int fd, std::size_t count) {
    std::string bytes;
    char buffer[4096];
    while (bytes.size() < count) {
        ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, count - bytes.size()));
        if (n <= 0)
            break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return bytes;
}

std::string readToEnd(int fd) {
    return readBytes(fd, ~std::size_t{0} >> 1);
}

// Reads a FIFO that the run is to write: up to count bytes, or all of it once the run has
// closed it. Opened without blocking, so that a run that never opens it cannot hang the test:
// the reading then ends when the run has ended.
std::string readFifo(const fs::path& fifo, BackgroundRun& run, std::size_t count, int& status) {
    int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        throw std::runtime_error("cannot open the FIFO");
    std::string bytes;
    bool ended = false;
    while (bytes.size() < count) {
        char buffer[65536];
        ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, count - bytes.size()));
        if (n > 0) {
            bytes.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (ended)
            break; // the run has ended and everything it wrote has been read
        pollfd wait{fd, POLLIN, 0};
        ::poll(&wait, 1, 50);
        if (::waitpid(run.pid, &status, WNOHANG) == run.pid)
            ended = true;
    }
    ::close(fd);
    return bytes;
}

} // namespace

TEST(Outputs, AWavIntoAPipeIsAStreamWithAnOpenEndedHeader) {
    ScratchDirectory dir;
    prepareRun(dir);
    ASSERT_EQ(::mkfifo((dir / "wav.fifo").c_str(), 0600), 0);
    const std::string d = dir.path().string();
    BackgroundRun run =
        startPelundo3({"--keys", d + "/keys", "--dir", d, "--wav", d + "/wav.fifo"});
    int status = -1;
    const std::string streamed = readFifo(dir / "wav.fifo", run, ~std::size_t{0} >> 1, status);
    readToEnd(run.output);
    ::close(run.output);
    if (status == -1) {
        ASSERT_EQ(::waitpid(run.pid, &status, 0), run.pid);
    }
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_TRUE(fs::is_fifo(dir / "wav.fifo"));
    std::vector<unsigned char> wav(streamed.begin(), streamed.end());
    ASSERT_GT(wav.size(), 44u);
    const std::vector<unsigned char> header(wav.begin(), wav.begin() + 44);
    const std::vector<unsigned char> expected = {
        'R',  'I',  'F', 'F', 0xFF, 0xFF, 0xFF, 0xFF, 'W', 'A',  'V',  'E',  'f',  'm',  't',
        ' ',  16,   0,   0,   0,    1,    0,    1,    0,   0x80, 0xBB, 0,    0,    0x00, 0x77,
        0x01, 0x00, 2,   0,   16,   0,    'd',  'a',  't', 'a',  0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(header, expected);
    EXPECT_EQ(wav.size() % 2, 0u);
    // sox reads it as it reads any WAV: the same music as a WAV written to a file.
    auto fileRun = runPelundo3({"--keys", d + "/keys", "--dir", d, "--wav", d + "/file.wav"});
    ASSERT_EQ(fileRun.exitStatus, 0);
    auto samplesOf = [](const fs::path& path) {
        auto soxi = runProcess("/usr/bin/soxi", {"-s", path.string()});
        return soxi.standardOutput;
    };
    EXPECT_EQ(wav.size() - 44, std::stoull(samplesOf(dir / "file.wav")) * 2);
}

namespace {

// Runs script as root of a new user and mount namespace (where a tmpfs may be mounted), or
// says why it cannot.
bool canMountTmpfs(std::string& reason) {
    auto probe = runProcess("/usr/bin/unshare",
                            {"-rm", "/bin/sh", "-c", "mount -t tmpfs -o size=64k tmpfs /mnt"});
    if (probe.exitStatus != 0)
        reason = "no tmpfs in a user namespace here: " + probe.standardError;
    return probe.exitStatus == 0;
}

} // namespace

TEST(Outputs, AFullDiskCostsOnlyTheOutputThatFilledIt) {
    std::string reason;
    if (!canMountTmpfs(reason))
        GTEST_SKIP() << reason;
    ScratchDirectory dir;
    prepareRun(dir);
    fs::create_directory(dir / "small");
    fs::create_directory(dir / "tiny");
    fs::create_directory(dir / "reference");
    const std::string d = dir.path().string();
    // The companion file of a whole run where nothing went wrong.
    writeFileBytes(dir / "reference" / "PELUNDO3.BSV", blankPicture);
    ASSERT_EQ(runPelundo3({"--keys", d + "/keys", "--dir", d + "/reference"}).exitStatus, 0);

    // 1 MiB: room for the picture, two copies of the companion file and the tone log, not for
    // the 22 MB WAV, which fills it before the final save. The screens go to a file system
    // with room for their folder and no other entry.
    const std::string script =
        "set -e; mount -t tmpfs -o size=1m tmpfs '" + d +
        "/small'; mount -t tmpfs -o "
        "nr_inodes=2 tmpfs '" +
        d + "/tiny'; cp '" + d + "/PELUNDO3.BSV' '" + d + "/small/'; set +e; " + PELUNDO3_BINARY +
        " --keys '" + d + "/keys' --dir '" + d + "/small' --wav '" + d +
        "/small/out.wav' --tones '" + d + "/small/tones.txt' --screens '" + d +
        "/tiny/screens' > /dev/null 2> '" + d + "/err.txt'; echo $? > '" + d + "/status'; ls -A '" +
        d + "/small' > '" + d + "/listing'; cp '" + d + "/small/PELUNDO3.ZEL' '" + d +
        "/small/tones.txt' '" + d + "/'";
    auto run = runProcess("/usr/bin/unshare", {"-rm", "/bin/sh", "-c", script});
    ASSERT_EQ(run.exitStatus, 0) << run.standardError;
    EXPECT_EQ(readFileText(dir / "status"), "1\n");
    const std::string warnings = readFileText(dir / "err.txt");
    EXPECT_EQ(lineCount(warnings), 2u) << warnings;
    EXPECT_NE(warnings.find("pelundo3: the disk is full: the WAV file " + d +
                            "/small/out.wav is abandoned, the run goes on without it\n"),
              std::string::npos)
        << warnings;
    EXPECT_NE(warnings.find("the screens are abandoned, the run goes on without them\n"),
              std::string::npos)
        << warnings;
    EXPECT_EQ(readFileText(dir / "listing"), "PELUNDO3.BSV\nPELUNDO3.ZEL\ntones.txt\n");
    EXPECT_EQ(readFileBytes(dir / "PELUNDO3.ZEL"),
              readFileBytes(dir / "reference" / "PELUNDO3.ZEL"));
    EXPECT_EQ(lineCount(readFileText(dir / "tones.txt")), 1641u);
}

TEST(Outputs, ASignalFinishesEveryOutputFlushesTheTranscriptAndEndsTheRunByIt) {
    for (int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        ScratchDirectory dir;
        prepareRun(dir);
        ASSERT_EQ(::mkfifo((dir / "wav.fifo").c_str(), 0600), 0);
        const std::string d = dir.path().string();
        BackgroundRun run = startPelundo3({"--keys", d + "/keys", "--dir", d, "--wav",
                                           d + "/wav.fifo", "--tones", d + "/tones.txt"});
        // Two seconds of music have been played: the run is in the playback. It cannot end
        // while the pipe is not read further, so the signal finds it running.
        int status = -1;
        const std::size_t twoSeconds = 44 + 2 * 96000;
        const std::string streamed = readFifo(dir / "wav.fifo", run, twoSeconds, status);
        ASSERT_EQ(status, -1) << "the run ended before the signal";
        ASSERT_EQ(streamed.size(), twoSeconds);
        ::kill(run.pid, signalNumber);
        const std::string transcript = readToEnd(run.output);
        ASSERT_EQ(::waitpid(run.pid, &status, 0), run.pid);
        ::close(run.output);
        ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
        EXPECT_EQ(WTERMSIG(status), signalNumber);
        EXPECT_NE(transcript.find("ZEL-Vortenza"), std::string::npos) << transcript;
        const std::string tones = readFileText(dir / "tones.txt");
        EXPECT_GT(lineCount(tones), 0u);
        EXPECT_LT(lineCount(tones), 1641u);
        EXPECT_EQ(tones.back(), '\n');
        EXPECT_TRUE(leftovers(dir.path()).empty());
    }
}

TEST(Outputs, AClosedStandardOutputFinishesTheOutputsAndEndsTheRunBySigpipe) {
    ScratchDirectory dir;
    prepareRun(dir);
    const std::string d = dir.path().string();
    BackgroundRun run = startPelundo3(
        {"--keys", d + "/keys", "--dir", d, "--wav", d + "/out.wav", "--tones", d + "/tones.txt"});
    ::close(run.output); // nobody reads the transcript
    int status = 0;
    ASSERT_EQ(::waitpid(run.pid, &status, 0), run.pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGPIPE);
    EXPECT_TRUE(leftovers(dir.path()).empty());
    const std::string tones = readFileText(dir / "tones.txt");
    EXPECT_TRUE(tones.empty() || tones.back() == '\n');
    auto soxi = runProcess("/usr/bin/soxi", {"-s", d + "/out.wav"});
    EXPECT_EQ(soxi.exitStatus, 0) << soxi.standardError;
}

TEST(CompanionFile, TheSaveIsWrittenInPlaceWhereTheDiskHoldsOnlyOneCopy) {
    std::string reason;
    if (!canMountTmpfs(reason))
        GTEST_SKIP() << reason;
    ScratchDirectory dir;
    prepareRun(dir);
    fs::create_directory(dir / "reference");
    const std::string d = dir.path().string();
    writeFileBytes(dir / "reference" / "PELUNDO3.BSV", blankPicture);
    ASSERT_EQ(runPelundo3({"--keys", d + "/keys", "--dir", d + "/reference"}).exitStatus, 0);
    const std::vector<unsigned char> exchanged = readFileBytes(dir / "reference" / "PELUNDO3.ZEL");
    ASSERT_EQ(exchanged.size(), 64011u);

    // Runs the whole program on a tmpfs of size, holding the picture and oldCompanion (when
    // given); the run's status, standard output, standard error and listing come back in the
    // folder "out", with the companion file as it was left.
    auto runOnTmpfs = [&](const std::string& size, bool withOldCompanion) {
        fs::remove_all(dir / "out");
        fs::create_directories(dir / "out" / "small");
        const std::string o = d + "/out";
        const std::string script =
            "set -e; mount -t tmpfs -o size=" + size + " tmpfs '" + o + "/small'; cp '" + d +
            "/PELUNDO3.BSV' '" + o + "/small/'; " +
            (withOldCompanion ? "cp '" + d + "/old.zel' '" + o + "/small/PELUNDO3.ZEL'; " : "") +
            "set +e; " + PELUNDO3_BINARY + " --keys '" + d + "/keys' --dir '" + o + "/small' > '" +
            o + "/stdout' 2> '" + o + "/stderr'; echo $? > '" + o + "/status'; ls -A '" + o +
            "/small' > '" + o + "/listing'; cp '" + o + "/small/PELUNDO3.ZEL' '" + o + "/'";
        return runProcess("/usr/bin/unshare", {"-rm", "/bin/sh", "-c", script});
    };

    // 80 KiB: the picture and one copy of the companion file, not two. The first save creates
    // the file; the final save has no room beside it and writes over it.
    auto run = runOnTmpfs("80k", false);
    ASSERT_EQ(run.exitStatus, 0) << run.standardError;
    EXPECT_EQ(readFileText(dir / "out" / "status"), "0\n");
    EXPECT_EQ(readFileText(dir / "out" / "stderr"), "");
    EXPECT_EQ(readFileText(dir / "out" / "listing"), "PELUNDO3.BSV\nPELUNDO3.ZEL\n");
    EXPECT_EQ(readFileBytes(dir / "out" / "PELUNDO3.ZEL"), exchanged);

    // An old file too short to take the new one in place, and no room for it beside: the
    // first save fails with its report and the old file stays whole.
    const std::vector<unsigned char> old(100, 0x5A);
    writeFileBytes(dir / "old.zel", old);
    run = runOnTmpfs("40k", true);
    ASSERT_EQ(run.exitStatus, 0) << run.standardError;
    EXPECT_NE(readFileText(dir / "out" / "stdout").find("Disco pieno"), std::string::npos)
        << readFileText(dir / "out" / "stdout");
    EXPECT_EQ(readFileText(dir / "out" / "listing"), "PELUNDO3.BSV\nPELUNDO3.ZEL\n");
    EXPECT_EQ(readFileBytes(dir / "out" / "PELUNDO3.ZEL"), old);
}

namespace {

// The program under test as a shell command: the native binary, or the node build when
// PELUNDO3_NODE_BUILD names it.
std::string pelundo3Command() {
    if (const char* nodeBuild = std::getenv("PELUNDO3_NODE_BUILD"); nodeBuild && *nodeBuild)
        return std::string("node '") + nodeBuild + "'";
    return std::string("'") + PELUNDO3_BINARY + "'";
}

} // namespace

// Standard output that cannot be written (a full disk, a closed descriptor) loses the
// transcript: one line and status 1, never a silent success. A reader that goes away from a
// sound on standard output ends the run by SIGPIPE, silently, with the other outputs finished.
TEST(Outputs, AFailedStandardOutputIsOneLineAndAGoneReaderEndsTheRunBySigpipe) {
    ScratchDirectory dir;
    prepareRun(dir);
    const std::string d = dir.path().string();
    const std::string run = pelundo3Command() + " --keys '" + d + "/keys' --dir '" + d + "'";
    // node opens /dev/null in place of a closed standard output before the program starts:
    // there, a closed descriptor is a discarded transcript.
    const bool node = std::getenv("PELUNDO3_NODE_BUILD") != nullptr;
    for (const std::string redirect : {"> /dev/full", ">&-"}) {
        if (node && redirect == ">&-")
            continue;
        auto result = runProcess("/bin/sh", {"-c", run + " " + redirect});
        EXPECT_EQ(result.exitStatus, 1) << redirect;
        EXPECT_EQ(result.standardError.rfind("pelundo3: cannot write standard output: ", 0), 0u)
            << redirect << ": " << result.standardError;
        EXPECT_EQ(lineCount(result.standardError), 1u) << result.standardError;
    }
    for (const std::string option : {"--wav", "--audio"}) {
        fs::remove(dir / "tones.txt");
        auto result = runProcess(
            "/bin/bash", {"-c", run + " " + option + " - --tones '" + d +
                                    "/tones.txt' | head -c 100 >/dev/null; echo ${PIPESTATUS[0]}"});
        EXPECT_EQ(result.standardOutput, "141\n") << option;
        EXPECT_EQ(result.standardError, "") << option;
        const std::string tones = readFileText(dir / "tones.txt");
        EXPECT_TRUE(!tones.empty() && tones.back() == '\n') << option;
        EXPECT_TRUE(leftovers(dir.path()).empty());
    }
}

// A FIFO where the program reads its picture or saves its companion file is refused with the
// file access report at once, on every build (one whose open would wait on it too).
TEST(Outputs, AFifoAsThePictureOrTheCompanionIsRefusedWithoutWaiting) {
    for (const char* fifo : {"PELUNDO3.BSV", "PELUNDO3.ZEL"}) {
        ScratchDirectory dir;
        prepareRun(dir);
        fs::remove(dir / fifo);
        ASSERT_EQ(::mkfifo((dir / fifo).c_str(), 0600), 0);
        const std::string d = dir.path().string();
        auto run = runPelundo3({"--keys", d + "/keys", "--dir", d});
        EXPECT_EQ(run.exitStatus, 1) << fifo;
        EXPECT_NE(run.standardError.find("failure report 75"), std::string::npos)
            << fifo << ": " << run.standardError;
        EXPECT_TRUE(fs::is_fifo(dir / fifo)) << fifo;
    }
}

// The node build takes a signal as the native program does: every output finished with what
// was played so far, no temporary file left, the process ended by the signal. (The native
// program is checked above, where a FIFO holds its run; the node build is checked while its
// WAV is being written, since a write blocked on a FIFO there cannot see the signal.)
TEST(Outputs, TheNodeBuildFinishesEveryOutputOnASignal) {
    const char* nodeBuild = std::getenv("PELUNDO3_NODE_BUILD");
    if (!nodeBuild || !*nodeBuild)
        GTEST_SKIP() << "the node build's case (PELUNDO3_NODE_BUILD)";
    auto partialWavBytes = [](const fs::path& folder) -> std::uintmax_t {
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().filename().string().rfind(".out.wav.", 0) == 0) {
                std::error_code ec;
                std::uintmax_t size = fs::file_size(entry.path(), ec);
                return ec ? 0 : size;
            }
        return 0;
    };
    for (int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        ScratchDirectory dir;
        prepareRun(dir);
        const std::string d = dir.path().string();
        int status = 0;
        // The whole run takes seconds under node: the signal comes once 1 MB of its 22 MB WAV
        // is written. A run that ended first (a very fast machine) is started again.
        for (int attempt = 0; attempt < 3; ++attempt) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                int null = ::open("/dev/null", O_RDWR);
                ::dup2(null, 0);
                ::dup2(null, 1);
                ::execlp("node", "node", nodeBuild, "--keys", (d + "/keys").c_str(), "--dir",
                         d.c_str(), "--wav", (d + "/out.wav").c_str(), "--tones",
                         (d + "/tones.txt").c_str(), static_cast<char*>(nullptr));
                ::_exit(127);
            }
            bool ended = false;
            while (partialWavBytes(dir.path()) < 1'000'000) {
                if (::waitpid(pid, &status, WNOHANG) == pid) {
                    ended = true;
                    break;
                }
                ::usleep(2000);
            }
            if (ended)
                continue;
            ::kill(pid, signalNumber);
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            break;
        }
        ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
        EXPECT_EQ(WTERMSIG(status), signalNumber);
        const std::string tones = readFileText(dir / "tones.txt");
        EXPECT_GT(lineCount(tones), 0u);
        EXPECT_LT(lineCount(tones), 1641u);
        EXPECT_GT(fs::file_size(dir / "out.wav"), 1'000'000u);
        EXPECT_TRUE(leftovers(dir.path()).empty());
    }
}
