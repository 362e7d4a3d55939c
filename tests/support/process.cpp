/*
 * Starts child processes for the tests and collects their results. Both ways of running one go
 * through spawnProcess: runProcess waits for the end, with a poll loop that feeds the input and
 * gathers both outputs until they close or the bound passes, while BackgroundProcess keeps the pid
 * and sends the output to a log. Each child leads its own process group, so a kill on the negative
 * pid also reaches what it started. The scratch directory and the file helpers below stand apart
 * from this.
 */
#include "support/process.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <signal.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testing_support {

pid_t spawnProcess(const std::string& program, const std::vector<std::string>& args,
                   const std::filesystem::path& workingDirectory,
                   const std::vector<std::string>& environment, int inputFd, int outputFd,
                   int errorFd) {
    // Everything the child needs is made before fork: after it, only async-signal-safe calls.
    std::vector<char*> argv;
    // The pointers borrow the callers' strings, which outlive the exec; the cast only meets exec's
    // signature.
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> entries;
    for (char** e = environ; *e; ++e) {
        std::string entry(*e);
        bool replaced = false;
        // An inherited entry gives way to an extra one of the same name. The '=' is compared too:
        // for "HOME=/x", name is 4 and the first 5 characters must agree, so "HOMEPATH=/y" stays.
        for (const std::string& extra : environment) {
            const std::size_t name = extra.find('=');
            replaced = replaced || (name != std::string::npos &&
                                    entry.compare(0, name + 1, extra, 0, name + 1) == 0);
        }
        if (!replaced)
            entries.push_back(entry);
    }
    entries.insert(entries.end(), environment.begin(), environment.end());
    // The pointers go straight into entries, so it must not grow or change from here on.
    std::vector<char*> envp;
    for (std::string& entry : entries)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        setpgid(0, 0);
        int devNull = open("/dev/null", O_RDONLY);
        // The pipe ends are opened with O_CLOEXEC, but a dup2 copy does not inherit that flag, so
        // 0, 1 and 2 stay open across exec.
        dup2(inputFd >= 0 ? inputFd : devNull, 0);
        if (outputFd >= 0)
            dup2(outputFd, 1);
        if (errorFd >= 0)
            dup2(errorFd, 2);
        // Only 0, 1 and 2 go on into the program.
        for (int fd = 3; fd < 1024; ++fd)
            close(fd);
        // A relative program path with a slash is resolved after this, from the new directory.
        if (!workingDirectory.empty() && chdir(workingDirectory.c_str()) != 0)
            _exit(127);
        // An ignored signal stays ignored through exec, and runProcess ignores SIGPIPE in the
        // parent; the program gets the default back.
        signal(SIGPIPE, SIG_DFL);
        if (program.find('/') == std::string::npos)
            execvpe(program.c_str(), argv.data(), envp.data());
        else
            execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    setpgid(pid, pid); // also here, so that the group exists before either side goes on
    return pid;
}

ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& input, const std::filesystem::path& workingDirectory,
                         const std::vector<std::string>& environment,
                         std::chrono::milliseconds bound) {
    int inPipe[2], outPipe[2], errPipe[2];
    if (pipe2(inPipe, O_CLOEXEC) || pipe2(outPipe, O_CLOEXEC) || pipe2(errPipe, O_CLOEXEC))
        throw std::runtime_error("pipe failed");
    // Writing to a child that has closed its input must return an error here, not end the test
    // process.
    signal(SIGPIPE, SIG_IGN);
    const pid_t pid = spawnProcess(program, args, workingDirectory, environment, inPipe[0],
                                   outPipe[1], errPipe[1]);
    // The parent's copies of the child's ends must go: while a write end stays open here, the
    // reads below never meet the end of the output.
    close(inPipe[0]);
    close(outPipe[1]);
    close(errPipe[1]);
    ProcessResult result;
    std::size_t written = 0;
    int inFd = inPipe[1];
    // Without input the pipe is closed at once, so the child reads end of file.
    if (input.empty()) {
        close(inFd);
        inFd = -1;
    }
    const auto deadline = std::chrono::steady_clock::now() + bound;
    bool outOpen = true, errOpen = true;
    while (outOpen || errOpen) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            // Out of time: the whole group goes, and what it wrote so far is the result.
            result.timedOut = true;
            kill(-pid, SIGKILL);
            break;
        }
        pollfd fds[3];
        int n = 0;
        if (outOpen)
            fds[n++] = {outPipe[0], POLLIN, 0};
        if (errOpen)
            fds[n++] = {errPipe[0], POLLIN, 0};
        if (inFd >= 0)
            fds[n++] = {inFd, POLLOUT, 0};
        // Waits last at most a second, which also keeps the cast in range: with 300000 ms left,
        // poll gets 1000 and the loop then looks at the deadline again.
        if (poll(fds, n, static_cast<int>(std::min<long long>(left.count(), 1000))) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int i = 0; i < n; ++i) {
            if (!fds[i].revents)
                continue;
            if (fds[i].fd == inFd) {
                ssize_t w = write(inFd, input.data() + written, input.size() - written);
                if (w > 0)
                    written += static_cast<std::size_t>(w);
                // A failed write, as when the child stopped reading, only ends the feeding; its
                // output is still collected.
                if (w < 0 || written == input.size()) {
                    close(inFd);
                    inFd = -1;
                }
                continue;
            }
            char buffer[65536];
            ssize_t r = read(fds[i].fd, buffer, sizeof buffer);
            bool isOut = fds[i].fd == outPipe[0];
            // End of file or an error retires this stream alone; the loop goes on until both are
            // retired.
            if (r <= 0) {
                (isOut ? outOpen : errOpen) = false;
                continue;
            }
            (isOut ? result.standardOutput : result.standardError).append(buffer, r);
        }
    }
    if (inFd >= 0)
        close(inFd);
    close(outPipe[0]);
    close(errPipe[0]);
    int status = 0;
    // The output ended: the process has ended or is about to. Past the bound it is killed.
    while (waitpid(pid, &status, result.timedOut ? 0 : WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            result.timedOut = true;
            kill(-pid, SIGKILL);
        } else {
            usleep(1000);
        }
    }
    result.exitStatus = WIFEXITED(status) && !result.timedOut ? WEXITSTATUS(status) : -1;
    return result;
}

BackgroundProcess::BackgroundProcess(const std::vector<std::string>& args,
                                     const std::filesystem::path& workingDirectory,
                                     const std::vector<std::string>& environment,
                                     const std::filesystem::path& logPath) {
    int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // The first element of args is the program, so args must not be empty.
    std::vector<std::string> rest(args.begin() + 1, args.end());
    pid_ = spawnProcess(args.front(), rest, workingDirectory, environment, -1, log, log);
    if (log >= 0)
        close(log);
}

BackgroundProcess::~BackgroundProcess() {
    stop();
}

bool BackgroundProcess::running() {
    if (pid_ <= 0)
        return false;
    int status = 0;
    // A successful waitpid reaps the child, and its pid may then be reused. The status is
    // therefore stored and pid_ cleared here, and later calls answer from those.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        pid_ = 0;
        return false;
    }
    return true;
}

std::optional<int> BackgroundProcess::waitForExit(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (running()) {
        if (std::chrono::steady_clock::now() > deadline)
            return std::nullopt;
        usleep(10000);
    }
    return exitStatus_;
}

void BackgroundProcess::signal(int number) {
    // The check matters: with pid_ at 0, kill would signal the test's own process group.
    if (running())
        kill(pid_, number);
}

void BackgroundProcess::stop() {
    if (!running())
        return;
    const pid_t group = pid_;
    kill(group, SIGTERM);
    if (!waitForExit(std::chrono::seconds(5))) {
        kill(-group, SIGKILL);
        waitForExit(std::chrono::seconds(5));
    }
}

ProcessResult runPelundo3(const std::vector<std::string>& args, const std::string& input,
                          const std::filesystem::path& workingDirectory) {
    // PELUNDO3_NODE_BUILD names the WebAssembly build of the same program
    // (build-web/pelundo3-node.js): the same tests then check that it gives the same results.
    if (const char* nodeBuild = std::getenv("PELUNDO3_NODE_BUILD"); nodeBuild && *nodeBuild) {
        std::vector<std::string> nodeArgs{"node", nodeBuild};
        nodeArgs.insert(nodeArgs.end(), args.begin(), args.end());
        return runProcess("/usr/bin/env", nodeArgs, input, workingDirectory);
    }
    return runProcess(PELUNDO3_BINARY, args, input, workingDirectory);
}

ScratchDirectory::ScratchDirectory() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "pelundo3-test-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in pattern, so path_ is taken from it only
    // afterwards.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

ScratchDirectory::~ScratchDirectory() {
    if (kept_)
        return;
    // With an error code remove_all reports failure without throwing, as a destructor needs.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::vector<unsigned char> readFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void writeFileBytes(const std::filesystem::path& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

std::string readFileText(const std::filesystem::path& path) {
    // A file that cannot be opened reads as empty text, which lets callers poll for one not yet
    // written.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

} // namespace testing_support
