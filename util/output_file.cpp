#include "util/output_file.h"

#include "util/host_failure.h"
#include "util/interruption.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <random>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hostio {

namespace {

int abandonedCount = 0;

// The file a path names once every link in its last component is followed (the folders on
// the way are the kernel's to resolve); the link's target is returned even when it is missing,
// so that a new file is created there and the link stays.
std::filesystem::path followLinks(std::filesystem::path path, const std::string& what) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return path;
        std::error_code ec;
        std::filesystem::path link = std::filesystem::read_symlink(path, ec);
        if (ec)
            throw HostFailure{"cannot write " + what + " " + path.string() + ": " + ec.message()};
        path = link.is_absolute() ? link : path.parent_path() / link;
    }
    throw HostFailure{"cannot write " + what + " " + path.string() + ": " + std::strerror(ELOOP)};
}

bool isFullDisk(int error) {
    return error == ENOSPC || error == EDQUOT || error == EFBIG;
}

// Opens a device or pipe for writing; a pipe with no reader yet waits for one, as a shell's
// redirection does. A signal ends the wait.
int openStream(const std::filesystem::path& path) {
    for (;;) {
        int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd >= 0 || errno != EINTR || pendingInterruption() != 0)
            return fd;
    }
}

// Creates a new file beside target, hidden, that no other name can be, open for reading too (a
// format may read back its header): -1 on failure (errno).
int createTemporary(const std::filesystem::path& target, mode_t mode,
                    std::filesystem::path& temporary) {
    static std::mt19937_64 random(std::random_device{}() ^ static_cast<std::uint64_t>(::getpid()));
    std::filesystem::path folder = target.parent_path();
    for (int attempt = 0; attempt < 64; ++attempt) {
        char suffix[20];
        std::snprintf(suffix, sizeof suffix, ".%012llx",
                      static_cast<unsigned long long>(random() & 0xFFFFFFFFFFFFull));
        temporary = folder / ("." + target.filename().string().substr(0, 200) + suffix + ".part");
        int fd = ::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

} // namespace

int abandonedOutputs() {
    return abandonedCount;
}

void noteAbandonedOutput() {
    ++abandonedCount;
}

OutputFile::OutputFile(std::string what, std::filesystem::path path)
    : what_(std::move(what)), path_(std::move(path)) {
    auto refuse = [&](const std::string& reason) -> HostFailure {
        return HostFailure{"cannot write " + what_ + " " + path_.string() + ": " + reason};
    };
    if (path_ == "-") {
        fd_ = STDOUT_FILENO;
        stream_ = true;
        seekable_ = ::lseek(fd_, 0, SEEK_CUR) >= 0;
        return;
    }
    target_ = followLinks(path_, what_);
    struct stat info {};
    bool exists = ::stat(target_.c_str(), &info) == 0;
    if (exists && S_ISDIR(info.st_mode))
        throw refuse(std::strerror(EISDIR));
    if (exists && S_ISSOCK(info.st_mode))
        throw refuse("a socket is not a file");
    if (exists && !S_ISREG(info.st_mode)) {
        fd_ = openStream(target_);
        if (fd_ < 0)
            throw refuse(std::strerror(errno));
        stream_ = true;
        seekable_ = ::lseek(fd_, 0, SEEK_CUR) >= 0;
        return;
    }
    // A file the user may not write is refused, as a shell's redirection refuses it, even
    // where the folder would let it be replaced.
    if (exists && ::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0)
        throw refuse(std::strerror(errno));
    // A replacement keeps the permission bits and, where it may, the owner of the regular file
    // it replaces; a new file gets those of any new file.
    fd_ = createTemporary(target_, exists ? (info.st_mode & 0777) : 0666, temporary_);
    if (fd_ < 0)
        throw refuse(std::strerror(errno));
    if (exists) {
        [[maybe_unused]] int owned = ::fchown(fd_, info.st_uid, info.st_gid);
        ::fchmod(fd_, info.st_mode & 0777);
    }
}

OutputFile::~OutputFile() {
    if (!finished_)
        discard();
}

void OutputFile::closeFd() {
    if (fd_ >= 0 && fd_ != STDOUT_FILENO)
        ::close(fd_);
    fd_ = -1;
}

bool OutputFile::write(const void* bytes, std::size_t size) {
    auto* at = static_cast<const char*>(bytes);
    while (size > 0) {
        if (abandoned_ || fd_ < 0)
            return false;
        ssize_t written = ::write(fd_, at, size);
        if (written < 0 && errno == EINTR) {
            if (pendingInterruption() == 0 || !stream_)
                continue;
            // The run is ending by a signal: a stream that would block is closed as it is.
            closeFd();
            finished_ = true;
            return false;
        }
        if (written <= 0) {
            fail(written < 0 ? errno : ENOSPC);
            return false;
        }
        at += written;
        size -= static_cast<std::size_t>(written);
    }
    return !abandoned_;
}

void OutputFile::fail(int error) {
    if (abandoned_ || finished_)
        return;
    abandoned_ = true;
    ++abandonedCount;
    discard();
    if (isFullDisk(error))
        std::cerr << "pelundo3: the disk is full: " << what_ << " " << path_.string()
                  << " is abandoned, the run goes on without it\n";
    else
        std::cerr << "pelundo3: cannot write " << what_ << " " << path_.string() << ": "
                  << std::strerror(error) << "; it is abandoned, the run goes on without it\n";
    std::cerr.flush();
}

bool OutputFile::commit() {
    if (abandoned_ || finished_)
        return false;
    if (stream_) {
        bool closed = fd_ == STDOUT_FILENO || ::close(fd_) == 0;
        int error = errno;
        fd_ = -1;
        if (!closed) {
            fail(error);
            return false;
        }
        finished_ = true;
        return true;
    }
    // On the disk before it replaces the old file, so that a crash leaves one of them whole.
    if (::fsync(fd_) != 0 || ::close(std::exchange(fd_, -1)) != 0) {
        fail(errno);
        return false;
    }
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
        fail(errno);
        return false;
    }
    temporary_.clear();
    finished_ = true;
    return true;
}

void OutputFile::discard() {
    closeFd();
    if (!temporary_.empty())
        ::unlink(temporary_.c_str());
    temporary_.clear();
    finished_ = true;
}

} // namespace hostio
