/*
 * Gives tests real processes to provoke errors with. Actions run either in place or in a forked
 * child whose exit status carries the result. The lock holder keeps its child alive between two
 * pipes: one reports whether the lock was obtained, the other ends the child when the parent
 * closes it.
 */
#include "support/child_process.h"

#include "platform/base/errors.h"

#include <fcntl.h>
#include <grp.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

int errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const platform::NumberedError& error) {
        return error.number();
    }
    return 0;
}

int inChild(const std::function<int()>& action) {
    const pid_t pid = fork();
    if (pid == 0) {
        // Stays 255 if the action throws. Only the low 8 bits of a status reach the parent, so 256
        // would arrive as 0.
        int status = 255;
        try {
            status = action();
        } catch (...) {
        }
        // Skips the exit handlers and stream buffers copied from the parent.
        _exit(status);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool becomeUnprivileged() {
    if (geteuid() != 0) {
        return true;
    }
    // The user goes last, since the first two calls need root.
    return setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0;
}

LockHolder::LockHolder(const std::filesystem::path& path, int operation) {
    int ready[2];
    int release[2];
    if (pipe(ready) != 0 || pipe(release) != 0) {
        throw std::runtime_error("pipe failed");
    }
    pid_ = fork();
    if (pid_ == 0) {
        ::close(ready[0]);
        ::close(release[1]); // so that the parent's close is seen as the end of the pipe
        const int fd = open(path.c_str(), O_RDONLY);
        const char locked = (fd >= 0 && flock(fd, operation) == 0) ? 'y' : 'n';
        (void)!::write(ready[1], &locked, 1);
        // Blocks until the parent closes its end, keeping the lock meanwhile.
        char ignored;
        (void)!::read(release[0], &ignored, 1);
        _exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    releaseFd_ = release[1];
    // Remains 'n' if the child dies before it answers.
    char locked = 'n';
    (void)!::read(ready[0], &locked, 1);
    ::close(ready[0]);
    locked_ = locked == 'y';
}
LockHolder::~LockHolder() {
    ::close(releaseFd_);
    // Once the child is gone, so is its lock.
    waitpid(pid_, nullptr, 0);
}

} // namespace testing_support
