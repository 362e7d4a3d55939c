#pragma once
// Real faults for tests: a child process that runs an action, drops its privileges, or holds
// a lock on a file while the test goes on.

#include <filesystem>
#include <functional>
#include <sys/types.h>

namespace testing_support {

// The number of the error the action raises, 0 when it raises none.
int errorOf(const std::function<void()>& action);

// Runs action in a forked child and returns what it returned (its exit status); 255 when it
// threw something else, -1 when the child died.
int inChild(const std::function<int()>& action);

// Drops root to the unprivileged user nobody, so that file modes are enforced.
bool becomeUnprivileged();

// A child process holding a flock (LOCK_EX or LOCK_SH) on a file until the object goes.
class LockHolder {
  public:
    LockHolder(const std::filesystem::path& path, int operation);
    ~LockHolder();
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;
    bool locked() const { return locked_; }

  private:
    pid_t pid_ = -1;
    int releaseFd_ = -1;
    bool locked_ = false;
};

} // namespace testing_support
