/*
 * Writes output either straight into a stream or through a temporary file that takes the target's
 * place at the end. WholeFile::open chooses the route and finish completes it; discard undoes it,
 * and runs at the start of open, after a failed finish and from the destructor. An empty
 * temporary_ means there is no file to remove, and an fd_ of -1 that nothing is open.
 * writeWholeFile runs the whole sequence for bytes already in memory.
 */
#include "util/whole_file.h"

#include "util/write_target.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hostio {

namespace {

// 48 bits the system's random source chose: a name nobody can plant beforehand.
std::uint64_t unpredictableBits() {
    std::uint64_t bits = 0;
    if (::getentropy(&bits, sizeof bits) != 0)
        bits = (std::uint64_t(std::random_device{}()) << 32) ^ std::random_device{}();
    return bits & 0xFFFFFFFFFFFFull;
}

// Opens a device or pipe for writing; a pipe with no reader yet waits for one, as a shell's
// redirection does. A signal ends the wait (the handler is installed without SA_RESTART).
int openStream(const std::filesystem::path& path) {
    return ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
}

// A rename is on the disk once its folder is flushed. Where the system cannot flush a folder,
// the file itself is already on the disk, which is what matters most.
void flushFolder(const std::filesystem::path& folder) {
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

int writeAll(int fd, const void* bytes, std::size_t size) {
    auto* at = static_cast<const char*>(bytes);
    // One write may take only part: of 10 bytes with 4 taken, at moves on by 4 and 6 remain. A
    // result of 0 could repeat for ever, so it is reported as a full disk.
    while (size > 0) {
        ssize_t written = ::write(fd, at, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return written < 0 ? errno : ENOSPC;
        at += written;
        size -= static_cast<std::size_t>(written);
    }
    return 0;
}

int createTemporaryFile(const std::filesystem::path& folder, const std::string& baseName,
                        mode_t mode, std::filesystem::path& temporary) {
    for (int attempt = 0; attempt < 64; ++attempt) {
        char suffix[20];
        std::snprintf(suffix, sizeof suffix, ".%012llx",
                      static_cast<unsigned long long>(unpredictableBits()));
        // With baseName cut to 200 bytes the name has at most 1 + 200 + 13 + 5 = 219, within the
        // usual limit of 255 even for a long target name.
        temporary = folder / ("." + baseName.substr(0, 200) + suffix + ".part");
        int fd = ::open(temporary.c_str(),
                        O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, mode);
        // Only a name already taken is worth another draw; other errors go back at once with errno
        // as open left it.
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

WholeFile::~WholeFile() {
    discard();
}

bool WholeFile::open(const std::filesystem::path& path, int& error, std::string& reason) {
    discard();
    auto refuse = [&](int code, std::string why = {}) {
        error = code;
        reason = why.empty() ? std::strerror(code) : std::move(why);
        return false;
    };
    if (path == "-") {
        fd_ = STDOUT_FILENO;
        stream_ = true;
        seekable_ = ::lseek(fd_, 0, SEEK_CUR) >= 0;
        return true;
    }
    WriteTarget target;
    if (!resolveWriteTarget(path, target, error))
        return refuse(error);
    const struct stat& info = target.info;
    if (target.exists && S_ISDIR(info.st_mode))
        return refuse(EISDIR);
    if (target.exists && S_ISSOCK(info.st_mode))
        return refuse(ENXIO, "a socket is not a file");
    if (target.exists && !S_ISREG(info.st_mode)) {
        fd_ = openStream(target.file);
        if (fd_ < 0)
            return refuse(errno);
        stream_ = true;
        seekable_ = ::lseek(fd_, 0, SEEK_CUR) >= 0;
        return true;
    }
    // Renaming over a file needs rights on its folder, not on the file, so without this check a
    // read-only target would be replaced.
    if (target.exists && ::faccessat(AT_FDCWD, target.file.c_str(), W_OK, AT_EACCESS) != 0)
        return refuse(errno);
    // The temporary file sits in the target's own folder because a rename cannot cross file
    // systems.
    fd_ = createTemporaryFile(target.file.parent_path(), target.file.filename().string(),
                              target.exists ? (info.st_mode & 0777) : 0666, temporary_);
    if (fd_ < 0)
        return refuse(errno);
    // With umask 022 an old mode of 0666 would come out as 0644; fchmod restores it. A refused
    // fchown is not an error, as an ordinary user may not give files away.
    if (target.exists) {
        // The creation's mode passed through the umask: the old bits are set exactly now.
        [[maybe_unused]] int owned = ::fchown(fd_, info.st_uid, info.st_gid);
        ::fchmod(fd_, info.st_mode & 0777);
    }
    stream_ = false;
    seekable_ = true;
    target_ = target.file;
    return true;
}

bool WholeFile::finish(int& error) {
    if (fd_ < 0) {
        error = EBADF;
        return false;
    }
    if (stream_) {
        bool closed = fd_ == STDOUT_FILENO || ::close(fd_) == 0;
        error = errno;
        fd_ = -1;
        return closed;
    }
    // The data is flushed before the rename, or a crash could leave the target's name on an
    // incomplete file. std::exchange clears fd_ before close reports, so discard cannot close the
    // same number again.
    if (::fsync(fd_) != 0 || ::close(std::exchange(fd_, -1)) != 0 ||
        ::rename(temporary_.c_str(), target_.c_str()) != 0) {
        // Saved first, since the calls in discard may change errno.
        error = errno;
        discard();
        return false;
    }
    // The temporary name no longer exists; clearing it keeps the destructor from unlinking it.
    temporary_.clear();
    flushFolder(target_.parent_path());
    return true;
}

void WholeFile::discard() {
    if (fd_ >= 0 && fd_ != STDOUT_FILENO)
        ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty())
        ::unlink(temporary_.c_str());
    temporary_.clear();
}

bool writeWholeFile(const std::filesystem::path& path, std::string_view bytes, std::string& error) {
    const std::string name = path == "-" ? "standard output" : path.string();
    WholeFile file;
    int code = 0;
    std::string reason;
    if (!file.open(path, code, reason)) {
        error = "cannot write " + name + ": " + reason;
        return false;
    }
    code = writeAll(file.fd(), bytes.data(), bytes.size());
    // finish puts its errno value into code, so one message serves both steps.
    if (code != 0 || !file.finish(code)) {
        file.discard();
        error = "cannot write " + name + ": " + std::strerror(code);
        return false;
    }
    return true;
}

} // namespace hostio
