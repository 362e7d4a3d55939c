#include "host/common/standard_output.h"

#include <cerrno>
#include <cstring>
#include <iostream>

#include <fcntl.h>
#include <unistd.h>

namespace hostio {

namespace {

int firstError = 0;

} // namespace

void guardClosedStandardOutput() {
    if (::fcntl(STDOUT_FILENO, F_GETFD) != -1 || errno != EBADF)
        return;
    // Opened for reading only: every write to it fails with EBADF, as on a closed descriptor.
    int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd >= 0 && fd != STDOUT_FILENO) {
        ::dup2(fd, STDOUT_FILENO);
        ::close(fd);
    }
}

void noteStandardOutputError(int error) {
    if (firstError == 0)
        firstError = error != 0 ? error : EIO;
}

std::optional<std::string> standardOutputFailure() {
    errno = 0;
    if (!std::cout.flush())
        noteStandardOutputError(errno);
    if (firstError == 0)
        return std::nullopt;
    return "cannot write standard output: " + std::string(std::strerror(firstError));
}

} // namespace hostio
