#pragma once
// Where a write to a path lands, found the way the write itself finds it: every symbolic link
// of the last component followed (a relative link against the link's own folder, chains of
// links, a link whose target does not exist yet), and the folder made canonical. Two names that
// reach one file compare equal here, whether the file exists yet or not, so that a run can
// refuse an output that would replace an input or another output.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace hostio {

struct WriteTarget {
    std::filesystem::path file; // absolute, no link in it (the write's real target)
    bool exists = false;
    struct stat info {}; // of file, when it exists
};

// False with errno's value in error when the name cannot be resolved: a loop of links
// (ELOOP), an unreadable link.
bool resolveWriteTarget(const std::filesystem::path& path, WriteTarget& target, int& error);

// True when both reach the same file: the same inode when both exist (hard links, any
// spelling), else the same resolved name.
bool sameFile(const WriteTarget& a, const WriteTarget& b);

// True when the output would write over the input (any spelling, a link, a hard link). A name
// that cannot be resolved is never the same as another.
bool namesSameFile(const std::filesystem::path& output, const std::filesystem::path& input);

// A file a tool reads or writes, as its command line names it.
struct NamedFile {
    std::string option; // "--output", or the operand's name "PICTURE"
    std::string path;   // "" (not given) and "-" (a standard stream) are never compared
};

// The one-line usage error of a tool whose output would write over one of its inputs or over
// another of its outputs (any spelling, a link, a hard link), else nothing. Any number of
// outputs may stream into one character device such as /dev/null.
std::optional<std::string> refuseOverlappingFiles(const std::vector<NamedFile>& outputs,
                                                  const std::vector<NamedFile>& inputs);

} // namespace hostio
