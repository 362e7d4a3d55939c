#pragma once
// Running the built binaries from tests, and scratch directories.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace testing_support {

struct ProcessResult {
    int exitStatus = -1; // -1 when killed by a signal
    std::string standardOutput;
    std::string standardError;
    bool timedOut = false; // it outlived its bound and was killed (exitStatus -1)
};

// How long a process run by a test may take before it is killed with everything it started:
// far beyond what any run needs, so that only a hang meets it, and the suite then fails with
// what the process had written instead of stalling until the test driver's own timeout.
constexpr std::chrono::seconds defaultProcessBound{300};

// Runs program with args (no shell), feeding input on standard input, in workingDirectory
// (unchanged when empty), with extra "NAME=value" environment entries, within bound.
ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& input = {},
                         const std::filesystem::path& workingDirectory = {},
                         const std::vector<std::string>& environment = {},
                         std::chrono::milliseconds bound = defaultProcessBound);

// Starts program with args (no shell; a name without a slash is looked up in PATH) in its own
// process group, in workingDirectory, with extra environment entries, and the given standard
// input, output and error (-1: /dev/null for input, inherited for the others). Throws when it
// cannot fork; a program that cannot be run exits with status 127.
pid_t spawnProcess(const std::string& program, const std::vector<std::string>& args,
                   const std::filesystem::path& workingDirectory,
                   const std::vector<std::string>& environment, int inputFd, int outputFd,
                   int errorFd);

// A process running beside the test, its standard output and error in a log file; stopped
// (its whole process group) when the object goes.
class BackgroundProcess {
  public:
    BackgroundProcess(const std::vector<std::string>& args,
                      const std::filesystem::path& workingDirectory,
                      const std::vector<std::string>& environment,
                      const std::filesystem::path& logPath);
    ~BackgroundProcess();
    BackgroundProcess(const BackgroundProcess&) = delete;
    BackgroundProcess& operator=(const BackgroundProcess&) = delete;

    bool running();
    // Waits up to timeout for the process to end: its exit status (-1 for a signal), or nothing.
    std::optional<int> waitForExit(std::chrono::milliseconds timeout);
    void signal(int number);
    // SIGTERM, then SIGKILL to the group when it does not end within a few seconds.
    void stop();

  private:
    pid_t pid_ = -1;
    int exitStatus_ = -1;
};

// Runs the pelundo3 binary under test.
ProcessResult runPelundo3(const std::vector<std::string>& args, const std::string& input = {},
                          const std::filesystem::path& workingDirectory = {});

// A fresh empty directory, removed with everything in it when the object goes.
class ScratchDirectory {
  public:
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;
    const std::filesystem::path& path() const { return path_; }
    // Leaves the directory in place when the object goes (for a failure's evidence).
    void keep() { kept_ = true; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
    bool kept_ = false;
};

std::vector<unsigned char> readFileBytes(const std::filesystem::path& path);
void writeFileBytes(const std::filesystem::path& path, const std::vector<unsigned char>& bytes);
std::string readFileText(const std::filesystem::path& path);

} // namespace testing_support
