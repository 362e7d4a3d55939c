#include "util/output_file.h"

#include "util/host_failure.h"
#include "util/interruption.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iostream>
#include <utility>

#include <unistd.h>

namespace hostio {

namespace {

// Outputs are abandoned on the threads that write them (a recording's own, a writer's).
std::atomic<int> abandonedCount{0};

bool isFullDisk(int error) {
    return error == ENOSPC || error == EDQUOT || error == EFBIG;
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
    int error = 0;
    std::string reason;
    // A FIFO with no reader yet is waited for; a signal ends the wait.
    while (!file_.open(path_, error, reason))
        if (error != EINTR || pendingInterruption() != 0)
            throw HostFailure{"cannot write " + what_ + " " + path_.string() + ": " + reason};
}

OutputFile::~OutputFile() {
    if (!finished_)
        discard();
}

bool OutputFile::write(const void* bytes, std::size_t size) {
    auto* at = static_cast<const char*>(bytes);
    while (size > 0) {
        if (abandoned_ || file_.fd() < 0)
            return false;
        ssize_t written = ::write(file_.fd(), at, size);
        if (written < 0 && errno == EINTR) {
            if (pendingInterruption() == 0 || !file_.isStream())
                continue;
            // The run is ending by a signal: a stream that would block is closed as it is.
            file_.discard();
            finished_ = true;
            return false;
        }
        if (written < 0 && errno == EPIPE && path_ == "-") {
            // Standard output's reader has gone: the run ends by SIGPIPE, silently, as a
            // filter's does (interruption.h); this output is simply closed.
            noteInterruption(SIGPIPE);
            file_.discard();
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
    int error = 0;
    if (!file_.finish(error)) {
        fail(error);
        return false;
    }
    finished_ = true;
    return true;
}

void OutputFile::discard() {
    file_.discard();
    finished_ = true;
}

} // namespace hostio
