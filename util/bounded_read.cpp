/*
 * Reads a path or standard input in chunks through a file descriptor, and stops once it holds more
 * than limit bytes, so an endless input ends too.
 */
#include "util/bounded_read.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hostio {

ReadOutcome readBounded(const std::string& path, std::size_t limit,
                        std::vector<unsigned char>& bytes, std::string& error) {
    bytes.clear();
    const bool standardInput = path == "-";
    int fd = standardInput ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        error = std::strerror(errno);
        return ReadOutcome::Failed;
    }
    int failure = 0;
    struct stat info {};
    // Opening a directory for reading succeeds, so it is caught here.
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode))
        failure = EISDIR;
    // A regular file is read into room of its own size, not into a buffer that doubles.
    if (failure == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
        bytes.reserve(std::min<std::size_t>(static_cast<std::size_t>(info.st_size), limit) + 1);
    unsigned char buffer[65536];
    // The <= lets the loop look past the limit: with a limit of 100, 100 bytes lead to one more
    // read, which finds the end, while a 101st byte means TooLarge.
    while (failure == 0 && bytes.size() <= limit) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            failure = errno;
        if (n <= 0)
            break;
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    // The reason is already in failure, so close cannot overwrite it through errno.
    if (!standardInput)
        ::close(fd);
    if (failure != 0) {
        error = std::strerror(failure);
        return ReadOutcome::Failed;
    }
    return bytes.size() > limit ? ReadOutcome::TooLarge : ReadOutcome::Read;
}

} // namespace hostio
