// Linux's fallocate for the WebAssembly build, whose C library has only posix_fallocate: mode
// 0 (allocate, the only mode the file services use) is the same call.
#include <cerrno>
#include <fcntl.h>

extern "C" int fallocate(int fd, int mode, off_t offset, off_t length) {
    if (mode != 0) {
        errno = EOPNOTSUPP;
        return -1;
    }
    const int error = posix_fallocate(fd, offset, length);
    if (error != 0) {
        errno = error;
        return -1;
    }
    return 0;
}
