// Installation as a user or a package manager does it: `cmake --install` of this build into a
// DESTDIR, the installed programs run from there and their man pages shown by man; then the
// Debian package made by cpack, checked by lintian and unpacked with dpkg -x.

#include "support/process.h"
#include "util/png_file.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using testing_support::ProcessResult;
using testing_support::runProcess;
using testing_support::ScratchDirectory;

namespace {

const char* const programs[] = {"pelundo3", "pelundo3-import", "pelundo3-export", "pelundo3-sample",
                                "pelundo3-compose"};

// Runs a tool found on the PATH.
ProcessResult runTool(const std::string& tool, std::vector<std::string> args) {
    args.insert(args.begin(), tool);
    return runProcess("/usr/bin/env", args);
}

bool available(const std::string& tool) {
    return runProcess("/bin/sh", {"-c", "command -v " + tool}).exitStatus == 0;
}

// Every program of the tree under `usr` says the version of this build.
void expectVersionsAgree(const fs::path& usr) {
    for (const char* program : programs) {
        ProcessResult run = runProcess((usr / "bin" / program).string(), {"--version"});
        EXPECT_EQ(run.exitStatus, 0) << program << ": " << run.standardError;
        std::string number = run.standardOutput.substr(run.standardOutput.rfind(' ') + 1);
        EXPECT_EQ(number, std::string(PELUNDO3_VERSION) + "\n") << program;
    }
}

// A text of the installed copy names nothing that only a source checkout has.
void expectNoCheckoutPaths(const std::string& text, const std::string& what) {
    for (const char* path : {"scripts/", "docs/", "build/", "tests/"})
        EXPECT_EQ(text.find(path), std::string::npos) << what << " names " << path;
}

TEST(Install, IntoADestdirGivesTheProgramsTheirPagesTheDesktopEntryAndTheDocs) {
    ScratchDirectory dir;
    ProcessResult install =
        runProcess("/usr/bin/env", {"DESTDIR=" + dir.path().string(), "cmake", "--install",
                                    PELUNDO3_BUILD_DIR, "--prefix", "/usr"});
    ASSERT_EQ(install.exitStatus, 0) << install.standardError;
    const fs::path usr = dir / "usr";
    expectVersionsAgree(usr);

    if (PELUNDO3_MAN_BUILT && available("man")) {
        for (const std::string program : programs) {
            fs::path page = usr / "share/man/man1" / (program + ".1.gz");
            ProcessResult man =
                runProcess("/usr/bin/env", {"MANWIDTH=80", "man", "-l", page.string()});
            EXPECT_EQ(man.exitStatus, 0) << page;
            for (const std::string& part :
                 std::vector<std::string>{"NAME\n       " + program + " - ", "\nSYNOPSIS\n",
                                          "\nOPTIONS\n", "\nEXIT STATUS\n", "--version"})
                EXPECT_NE(man.standardOutput.find(part), std::string::npos)
                    << program << ": " << part;
            expectNoCheckoutPaths(man.standardOutput, program + "(1)");
        }
    }
    for (const char* program : programs) {
        ProcessResult help = runProcess((usr / "bin" / program).string(), {"--help"});
        EXPECT_EQ(help.exitStatus, 0) << program;
        expectNoCheckoutPaths(help.standardOutput, std::string(program) + " --help");
    }
    expectNoCheckoutPaths(testing_support::readFileText(usr / "share/doc/pelundo3/README.md"),
                          "the installed README");

    hostio::RgbaImage icon;
    std::string error;
    ASSERT_TRUE(hostio::readPng(usr / "share/icons/hicolor/256x256/apps/pelundo3.png", icon, error))
        << error;
    EXPECT_EQ(icon.width, 256);
    EXPECT_EQ(icon.height, 256);
    std::string desktop =
        testing_support::readFileText(usr / "share/applications/pelundo3.desktop");
    for (const char* line : {"\nExec=pelundo3 %f\n", "\nIcon=pelundo3\n", "\nType=Application\n"})
        EXPECT_NE(desktop.find(line), std::string::npos) << line;
    for (const char* doc : {"README.md", "command-line.md", "copyright", "changelog.gz"})
        EXPECT_TRUE(fs::is_regular_file(usr / "share/doc/pelundo3" / doc)) << doc;
}

TEST(Install, TheDebianPackageIsCleanUnderLintianAndItsProgramsRun) {
    if (!PELUNDO3_PACKAGE_CHECKED)
        GTEST_SKIP() << "a sanitizer build's programs need the sanitizer runtime";
    for (const char* tool : {"cpack", "dpkg-shlibdeps", "dpkg-deb", "lintian"})
        if (!available(tool))
            GTEST_SKIP() << tool << " is not installed";
    ScratchDirectory dir;
    ProcessResult pack =
        runTool("cpack", {"--config", std::string(PELUNDO3_BUILD_DIR) + "/CPackConfig.cmake", "-B",
                          dir.path().string()});
    ASSERT_EQ(pack.exitStatus, 0) << pack.standardOutput << pack.standardError;
    fs::path deb = dir / ("pelundo3_" + std::string(PELUNDO3_VERSION) + "_amd64.deb");
    for (const auto& entry : fs::directory_iterator(dir.path()))
        if (entry.path().extension() == ".deb")
            deb = entry.path();
    ASSERT_TRUE(fs::exists(deb)) << pack.standardOutput;

    // Clean: no error, warning or note; informational tags only where an override says why.
    ProcessResult lint = runTool("lintian", {"--info", "--display-info", "--pedantic", "--fail-on",
                                             "error,warning", deb.string()});
    EXPECT_EQ(lint.exitStatus, 0) << lint.standardOutput;
    EXPECT_EQ(lint.standardOutput, "") << lint.standardOutput;

    // The dependencies are the libraries the programs link, as dpkg-shlibdeps found them, and
    // those the programs load only when a feature first needs them (a video, a picture beyond
    // PNG and JPEG, a window).
    ProcessResult depends = runTool("dpkg-deb", {"-f", deb.string(), "Depends"});
    for (const char* library : {"libsdl2-2.0-0", "libx11-6", "libsndfile1", "libpng16-16", "libc6",
                                "libavformat", "libavcodec", "libgdk-pixbuf-2.0-0"})
        EXPECT_NE(depends.standardOutput.find(library), std::string::npos) << library;

    ProcessResult unpack = runTool("dpkg-deb", {"-x", deb.string(), (dir / "root").string()});
    ASSERT_EQ(unpack.exitStatus, 0) << unpack.standardError;
    expectVersionsAgree(dir / "root" / "usr");
}

} // namespace
