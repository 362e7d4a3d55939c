/*
 * Finds the file a write to a path would really reach, and compares such results to catch options
 * that name one file twice. resolveWriteTarget follows links one at a time, so a link to a file
 * that does not exist yet still yields the name to create. sameFile compares two resolved targets,
 * namesSameFile does both steps for a pair of paths, and refuseOverlappingFiles applies it to the
 * named outputs and inputs.
 */
#include "util/write_target.h"

#include <cerrno>

#include <unistd.h>

namespace hostio {

namespace {

// As the kernel's limit on links followed in one lookup.
constexpr int maxLinksFollowed = 40;

// The folder of an absolute path made canonical where it exists (links in it followed), kept
// as spelt below the part that does not exist.
std::filesystem::path canonicalFolder(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::path real = std::filesystem::weakly_canonical(folder, ec);
    return ec ? folder.lexically_normal() : real;
}

} // namespace

bool resolveWriteTarget(const std::filesystem::path& path, WriteTarget& target, int& error) {
    std::error_code ec;
    std::filesystem::path at = std::filesystem::absolute(path, ec);
    if (ec) {
        error = ec.value();
        return false;
    }
    for (int hops = 0;; ++hops) {
        std::filesystem::path name = at.filename();
        // "dir/", "dir/." and "dir/.." name a folder: nothing to follow in a last component.
        if (name.empty() || name == "." || name == "..") {
            at = canonicalFolder(at);
            break;
        }
        at = canonicalFolder(at.parent_path()) / name;
        struct stat info {};
        // A failed lstat ends the walk too: a missing file is a valid target, still to be created.
        if (::lstat(at.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            break;
        // Links met at hops 0 to 39 are followed; the 41st, at hops 40, gives ELOOP. This also
        // ends a circle of links.
        if (hops == maxLinksFollowed) {
            error = ELOOP;
            return false;
        }
        std::filesystem::path link = std::filesystem::read_symlink(at, ec);
        if (ec) {
            error = ec.value();
            return false;
        }
        // A relative link counts from the folder that holds it: /a/l pointing to ../b/f becomes
        // /a/../b/f, and the next pass turns that into /b/f.
        at = link.is_absolute() ? link : at.parent_path() / link;
    }
    target.file = at;
    target.exists = ::stat(at.c_str(), &target.info) == 0;
    return true;
}

bool sameFile(const WriteTarget& a, const WriteTarget& b) {
    // Device and inode also match hard links, whose paths differ. When either file is missing,
    // only the resolved paths can be compared.
    if (a.exists && b.exists)
        return a.info.st_dev == b.info.st_dev && a.info.st_ino == b.info.st_ino;
    return a.file == b.file;
}

bool namesSameFile(const std::filesystem::path& output, const std::filesystem::path& input) {
    WriteTarget a, b;
    int error = 0;
    return resolveWriteTarget(output, a, error) && resolveWriteTarget(input, b, error) &&
           sameFile(a, b);
}

std::optional<std::string> refuseOverlappingFiles(const std::vector<NamedFile>& outputs,
                                                  const std::vector<NamedFile>& inputs) {
    auto named = [](const NamedFile& file) { return !file.path.empty() && file.path != "-"; };
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const NamedFile& output = outputs[i];
        if (!named(output))
            continue;
        WriteTarget target;
        int error = 0;
        if (!resolveWriteTarget(output.path, target, error))
            continue; // its write fails with its own reason
        // A character device such as /dev/null may be named by several options.
        if (target.exists && S_ISCHR(target.info.st_mode))
            continue;
        for (const NamedFile& input : inputs)
            if (named(input) && namesSameFile(input.path, output.path))
                return "option " + output.option + " names the file read as " + input.option +
                       " (" + output.path + "); choose another file";
        // Only earlier outputs are compared, so each pair is tested once: output 2 against outputs
        // 0 and 1.
        for (std::size_t j = 0; j < i; ++j)
            if (named(outputs[j]) && namesSameFile(outputs[j].path, output.path))
                return "options " + outputs[j].option + " and " + output.option +
                       " name the same file " + output.path;
    }
    return std::nullopt;
}

} // namespace hostio
