#pragma once
// Running the built binaries from tests, and scratch directories.

#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

struct ProcessResult {
    int exitStatus = -1; // -1 when killed by a signal
    std::string standardOutput;
    std::string standardError;
};

// Runs program with args (no shell), feeding input on standard input, in workingDirectory
// (unchanged when empty), with extra "NAME=value" environment entries.
ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& input = {},
                         const std::filesystem::path& workingDirectory = {},
                         const std::vector<std::string>& environment = {});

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
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

std::vector<unsigned char> readFileBytes(const std::filesystem::path& path);
void writeFileBytes(const std::filesystem::path& path, const std::vector<unsigned char>& bytes);
std::string readFileText(const std::filesystem::path& path);

} // namespace testing_support
