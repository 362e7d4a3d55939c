// The one command line of pelundo3 and its three tools, run as a user runs them: every shared
// option form and every usage error, on every program, with its exit status and its first line
// on standard error.

#include "support/process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace fs = std::filesystem;
using testing_support::ProcessResult;
using testing_support::readFileBytes;
using testing_support::runProcess;
using testing_support::ScratchDirectory;

namespace {

struct Program {
    std::string name;
    std::string path;
    // Error tests append their bad argument to these, so that it is the only thing wrong with the
    // command.
    std::vector<std::string> valid; // arguments that make a complete, correct command
};

// The input files named here are not created. The usage tests still expect status 2, which means
// that the command line must be judged before any file is opened.
std::vector<Program> programs() {
    const std::string tools = PELUNDO3_TOOLS_DIR;
    return {
        {"pelundo3", PELUNDO3_BINARY, {"--headless"}},
        {"pelundo3-import", tools + "/pelundo3-import", {"in.png", "--mode", "13"}},
        {"pelundo3-export", tools + "/pelundo3-export", {"in.bsv", "--mode", "13", "-o", "x.png"}},
        {"pelundo3-sample", tools + "/pelundo3-sample", {}},
        {"pelundo3-compose", tools + "/pelundo3-compose", {"--melody", "in.mid"}},
    };
}

std::string firstLine(const std::string& text) {
    // Without a newline find gives npos, and substr then returns the whole text.
    return text.substr(0, text.find('\n'));
}

// Both vectors are taken by value, so a program's own list stays unchanged when arguments are
// added to it.
std::vector<std::string> with(std::vector<std::string> args, std::vector<std::string> more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

TEST(CommandLine, HelpAndVersionOnEveryProgramAgree) {
    std::string version;
    for (const Program& p : programs()) {
        for (const char* help : {"--help", "-h"}) {
            ProcessResult run = runProcess(p.path, {help});
            EXPECT_EQ(run.exitStatus, 0) << p.name;
            // rfind with position 0 looks only at the start of the text, so this tests a prefix.
            // The space after the name keeps "pelundo3" from matching the usage line of
            // "pelundo3-import".
            EXPECT_EQ(firstLine(run.standardOutput).rfind("usage: " + p.name + " ", 0), 0u)
                << p.name << ": " << run.standardOutput;
            // The list of statuses must open with status 0, directly under its heading.
            EXPECT_NE(run.standardOutput.find("\nExit status:\n  0 "), std::string::npos) << p.name;
            // Help that was asked for is normal output and leaves standard error empty.
            EXPECT_EQ(run.standardError, "") << p.name;
        }
        ProcessResult run = runProcess(p.path, {"--version"});
        EXPECT_EQ(run.exitStatus, 0) << p.name;
        EXPECT_EQ(run.standardOutput.rfind(p.name + " ", 0), 0u) << run.standardOutput;
        // Takes what follows the last space, including the newline, which is why the expected text
        // ends in one as well.
        std::string number = run.standardOutput.substr(run.standardOutput.rfind(' ') + 1);
        EXPECT_EQ(number, std::string(PELUNDO3_VERSION) + "\n") << p.name;
        // The first program sets the version that the later ones are compared with.
        if (version.empty())
            version = number;
        EXPECT_EQ(number, version) << p.name;
    }
}

TEST(CommandLine, HelpOfTheProgramCoversKeysOutputsEnvironmentAndStatuses) {
    ProcessResult run = runProcess(PELUNDO3_BINARY, {"--help"});
    // Headings are searched with the newlines around them, so the same words inside a sentence do
    // not count. The two status entries are matched with their indentation for the same reason.
    for (const char* part : {"\nPlayback keys:\n", "\nWindow keys:\n", "Alt+Enter", "Ctrl+F5",
                             "\nOutputs:\n", "\nEnvironment:\n", "SDL_AUDIODRIVER",
                             "\nExit status:\n", "  1   ", "  2   ", "--strict"})
        EXPECT_NE(run.standardOutput.find(part), std::string::npos) << part;
}

TEST(CommandLine, EveryUsageErrorIsOneLineAndStatusTwo) {
    struct Case {
        std::vector<std::string> args; // after the program's valid arguments
        std::string line;              // after "program: "
    };
    // Options with a value attached are reported by name alone, as "--bogus=1" shows. "--help=yes"
    // has to fail rather than print the help, and an empty adapter value counts as none in both
    // spellings.
    const Case shared[] = {
        {{"--bogus"}, "unknown option '--bogus' (see --help)"},
        {{"--bogus=1"}, "unknown option '--bogus' (see --help)"},
        {{"-q"}, "unknown option '-q' (see --help)"},
        {{"--help=yes"}, "option --help takes no value"},
        {{"--version=2"}, "option --version takes no value"},
        {{"--adapter"}, "option --adapter needs a value"},
        {{"--adapter="}, "option --adapter needs a value"},
        {{"--adapter", ""}, "option --adapter needs a value"},
        {{"--adapter=amiga"},
         "unknown adapter 'amiga' (choose vga, ega, cga, hercules, "
         "olivetti or mcga)"},
        {{"--adapter", "amiga"},
         "unknown adapter 'amiga' (choose vga, ega, cga, hercules, "
         "olivetti or mcga)"},
        {{"stray"}, "unexpected argument 'stray' (see --help)"},
    };
    for (const Program& p : programs()) {
        for (const Case& c : shared) {
            if (p.name == "pelundo3-sample" && c.args[0].starts_with("--adapter"))
                continue; // the sample picture has no adapter
            // A copy, because the stray case below may put another argument in front.
            std::vector<std::string> args = c.args;
            // pelundo3 takes one PICTURE: a second one is the stray argument.
            if (p.name == "pelundo3" && args[0] == "stray")
                args.insert(args.begin(), "picture.png");
            ProcessResult run = runProcess(p.path, with(p.valid, args));
            EXPECT_EQ(run.exitStatus, 2) << p.name << " " << c.args[0];
            // Compares the whole of standard error, so a second line or any extra text fails the
            // test too.
            EXPECT_EQ(run.standardError, p.name + ": " + c.line + "\n") << p.name;
        }
    }
    const std::string tools = PELUNDO3_TOOLS_DIR;
    // Unlike the shared cases, each of these rows is a complete command line; nothing is added to
    // it.
    struct ToolCase {
        std::string tool;
        std::vector<std::string> args;
        std::string line;
    };
    // These cover missing options, missing operands and bad modes. A mode may be unknown
    // altogether, like 5 or "13x", or merely absent from the chosen adapter, like 3 on vga, and
    // the two get different messages.
    const ToolCase own[] = {
        {"pelundo3-import", {"in.png"}, "missing option --mode N (see --help)"},
        {"pelundo3-import", {"--mode", "13"}, "missing PICTURE (see --help)"},
        {"pelundo3-import", {"in.png", "--mode=5"}, "unknown display mode '5'"},
        {"pelundo3-import", {"in.png", "--mode", "13x"}, "unknown display mode '13x'"},
        {"pelundo3-import",
         {"in.png", "--mode", "3", "--adapter=vga"},
         "the vga adapter has no mode 3"},
        {"pelundo3-export", {"in.bsv", "--mode", "13"}, "missing option --output PNG"},
        {"pelundo3-export", {"--mode=13", "-o", "x.png"}, "missing FILE (see --help)"},
        {"pelundo3-export", {"in.bsv", "-o", "x.png", "--mode", "6"}, "unknown display mode"},
        {"pelundo3-sample", {"--mode", "0"}, "unknown display mode '0'"},
        {"pelundo3-sample", {"-o"}, "option -o needs a value"},
    };
    for (const ToolCase& c : own) {
        ProcessResult run = runProcess(tools + "/" + c.tool, c.args);
        EXPECT_EQ(run.exitStatus, 2) << c.tool << " " << c.line;
        // Only the start is compared, because a row may give a shortened message, as the export
        // row for mode 6 does. The newline count below then makes sure that it is a single line.
        EXPECT_EQ(run.standardError.rfind(c.tool + ": " + c.line, 0), 0u) << run.standardError;
        EXPECT_EQ(std::count(run.standardError.begin(), run.standardError.end(), '\n'), 1)
            << run.standardError;
    }
}

// Every option that --help lists is in the program's man page (docs/man/PROGRAM.1.scd), so
// that an option added to a program's table cannot be missing from its page.
TEST(CommandLine, EveryOptionOfTheHelpIsInTheManPage) {
    for (const Program& p : programs()) {
        std::string page = testing_support::readFileText(std::string(PELUNDO3_SOURCE_DIR) +
                                                         "/docs/man/" + p.name + ".1.scd");
        // With an empty page every option would be reported as missing, so the test stops here and
        // names the program.
        ASSERT_FALSE(page.empty()) << p.name;
        std::istringstream help(runProcess(p.path, {"--help"}).standardOutput);
        std::string line;
        int options = 0;
        while (std::getline(help, line)) {
            auto dashes = line.find("--");
            // Keeps only the lines that define an option. In "  --mode" the dashes stand at column
            // 2 and in "  -o, --output" at column 6; dashes further right belong to a description.
            if (!line.starts_with("  ") || dashes == std::string::npos || dashes > 6)
                continue;
            // The name ends at the first space or comma. If neither follows, the length is larger
            // than the rest of the line and substr stops at its end.
            std::string option = line.substr(dashes, line.find_first_of(" ,", dashes) - dashes);
            // The page sets option names in bold between asterisks. Searching with both of them
            // keeps an option from being found inside a longer name.
            EXPECT_NE(page.find("*" + option + "*"), std::string::npos)
                << option << " of " << p.name << " is not in docs/man/" << p.name << ".1.scd";
            ++options;
        }
        // Guards the filter above: if the layout of the help changed and no line matched, the loop
        // would check nothing and still pass.
        EXPECT_GE(options, 3) << p.name;
    }
}

// "--opt=value", "--opt value", "-o value", "-ovalue" and "--" all give the same file.
TEST(CommandLine, EveryFormOfAnOptionMeansTheSame) {
    ScratchDirectory dir;
    const std::string sample = std::string(PELUNDO3_TOOLS_DIR) + "/pelundo3-sample";
    // Each form writes a file of its own, so that the results can be compared byte by byte
    // afterwards.
    const std::vector<std::vector<std::string>> forms = {
        {"--mode=13", "--output=" + (dir / "0.png").string()},
        {"--mode", "13", "--output", (dir / "1.png").string()},
        {"--mode", "13", "-o", (dir / "2.png").string()},
        {"--mode", "13", "-o" + (dir / "3.png").string()},
    };
    // Stops at the first failure, since comparing files that were not written would only add
    // noise.
    for (const auto& form : forms)
        ASSERT_EQ(runProcess(sample, form).exitStatus, 0) << form[0];
    const auto reference = readFileBytes(dir / "0.png");
    for (const char* name : {"1.png", "2.png", "3.png"})
        EXPECT_EQ(readFileBytes(dir / name), reference) << name;

    // After "--" an operand may start with a dash.
    ASSERT_EQ(runProcess(sample, {"-o", (dir / "-in.png").string()}).exitStatus, 0);
    // The picture is named without its directory so that the operand really begins with a dash. It
    // is found because the last argument makes the scratch directory the working directory.
    ProcessResult run = runProcess(
        std::string(PELUNDO3_TOOLS_DIR) + "/pelundo3-import",
        {"--mode", "13", "-o", (dir / "P.BSV").string(), "--", "-in.png"}, {}, dir.path());
    EXPECT_EQ(run.exitStatus, 0) << run.standardError;
}

// "-" is standard input or output wherever a tool reads or writes a file: a pipeline gives
// the same bytes as the files.
TEST(CommandLine, DashIsStandardInputAndOutput) {
    ScratchDirectory dir;
    const std::string tools = PELUNDO3_TOOLS_DIR;
    // First the chain through files: sample picture, import, export. Each step needs the file of
    // the one before, so a failure ends the test at once.
    ASSERT_EQ(
        runProcess(tools + "/pelundo3-sample", {"--mode", "1", "-o", (dir / "s.png").string()})
            .exitStatus,
        0);
    ASSERT_EQ(runProcess(tools + "/pelundo3-import",
                         {(dir / "s.png").string(), "--mode", "1", "-o", (dir / "P.BSV").string()})
                  .exitStatus,
              0);
    ASSERT_EQ(runProcess(tools + "/pelundo3-export",
                         {(dir / "P.BSV").string(), "--mode", "1", "-o", (dir / "e.png").string()})
                  .exitStatus,
              0);

    // Now the same chain through streams: the standard output of each tool becomes the standard
    // input of the next. Any text mixed into the picture data would change the bytes compared
    // below.
    ProcessResult sampled = runProcess(tools + "/pelundo3-sample", {"--mode", "1", "-o", "-"});
    ASSERT_EQ(sampled.exitStatus, 0) << sampled.standardError;
    ProcessResult imported = runProcess(tools + "/pelundo3-import", {"-", "--mode", "1", "-o", "-"},
                                        sampled.standardOutput);
    ASSERT_EQ(imported.exitStatus, 0) << imported.standardError;
    ProcessResult exported = runProcess(tools + "/pelundo3-export", {"-", "--mode", "1", "-o", "-"},
                                        imported.standardOutput);
    ASSERT_EQ(exported.exitStatus, 0) << exported.standardError;

    // Turns the captured text into unsigned bytes, the form in which the files are read.
    auto bytes = [](const std::string& text) {
        return std::vector<unsigned char>(text.begin(), text.end());
    };
    // Every stage is compared, not just the last, so a difference shows which tool caused it.
    EXPECT_EQ(bytes(sampled.standardOutput), readFileBytes(dir / "s.png"));
    EXPECT_EQ(bytes(imported.standardOutput), readFileBytes(dir / "P.BSV"));
    EXPECT_EQ(bytes(exported.standardOutput), readFileBytes(dir / "e.png"));
}

// pelundo3's outputs take "-" too: standard output then carries that output alone (the
// transcript is left out), byte for byte what the same run writes into a file.
TEST(CommandLine, DashIsStandardOutputForTheProgramsOutputs) {
    ScratchDirectory dir;
    const std::string tools = PELUNDO3_TOOLS_DIR;
    ASSERT_EQ(
        runProcess(tools + "/pelundo3-sample", {"--mode", "13", "-o", (dir / "s.png").string()})
            .exitStatus,
        0);
    // The middle part answers the sound settings: silence colour 0, then A, S, L, R, R and S for
    // the six choices. The slash is the playback key that ends the program, so the run does not
    // play the whole picture.
    const std::string keys = "13{Enter}{Enter}{Enter}0{Enter}A{Enter}S{Enter}L{Enter}R{Enter}"
                             "R{Enter}S{Enter}{Enter}{Enter}{at 1}/{untimed}{Enter}{Enter}{Enter}";
    // Each run gets its own directory with its own imported picture, so nothing the first run
    // leaves behind can affect the second.
    for (const char* run : {"file", "stream"}) {
        fs::create_directories(dir / run);
        ASSERT_EQ(
            runProcess(tools + "/pelundo3-import", {(dir / "s.png").string(), "--mode", "13", "-o",
                                                    (dir / run / "PELUNDO3.BSV").string()})
                .exitStatus,
            0);
    }
    // The key script arrives on standard input through "--keys -", while the tones go to a file
    // and standard output remains free for the transcript.
    ProcessResult toFile = runProcess(
        PELUNDO3_BINARY,
        {"--keys", "-", "--dir", (dir / "file").string(), "--tones", (dir / "tones.txt").string()},
        keys);
    ASSERT_EQ(toFile.exitStatus, 0) << toFile.standardError;
    ProcessResult toStream = runProcess(
        PELUNDO3_BINARY, {"--keys", "-", "--dir", (dir / "stream").string(), "--tones", "-"}, keys);
    ASSERT_EQ(toStream.exitStatus, 0) << toStream.standardError;
    EXPECT_NE(toFile.standardOutput.find("Schermo"), std::string::npos); // the transcript
    // Equality also shows that no transcript text got into the stream.
    EXPECT_EQ(toStream.standardOutput, testing_support::readFileText(dir / "tones.txt"));
}

// A failure of the work itself is status 1, with the same one line.
TEST(CommandLine, AFailureOfTheWorkIsStatusOne) {
    ScratchDirectory dir;
    const std::string tools = PELUNDO3_TOOLS_DIR;
    // The command line itself is correct here and only the file is absent, which separates status
    // 1 from the usage errors with status 2.
    ProcessResult run =
        runProcess(tools + "/pelundo3-import", {(dir / "missing.png").string(), "--mode", "13"}, {},
                   dir.path());
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.standardError.rfind("pelundo3-import: cannot read ", 0), 0u) << run.standardError;
    // The input can be read but is no picture. The message has to say "standard input" where a
    // file name would otherwise stand; the reason in the brackets is left open.
    run =
        runProcess(tools + "/pelundo3-import", {"-", "--mode", "13"}, "not a picture", dir.path());
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.standardError.rfind(
                  "pelundo3-import: standard input is not a picture that can be read (", 0),
              0u)
        << run.standardError;
    EXPECT_EQ(std::count(run.standardError.begin(), run.standardError.end(), '\n'), 1);
}

} // namespace
