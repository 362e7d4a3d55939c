#include "picture/decoder_child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace picture {

namespace {

// What the child writes: the header, the reason's bytes, then width x height pixels when the
// picture was decoded.
struct Header {
    std::uint32_t outcome;
    std::uint32_t reasonLength;
    std::int32_t width;
    std::int32_t height;
};
constexpr std::uint32_t maxReasonLength = 1024;

bool writeAll(int fd, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (size > 0) {
        ssize_t written = ::write(fd, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        size -= std::size_t(written);
    }
    return true;
}

// The process's data (the kernel's VmData: its private writable mappings), in bytes; 0 when
// it cannot be read.
std::size_t dataInUse() {
    const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char text[4096];
    std::size_t size = 0;
    for (ssize_t got;
         size < sizeof text - 1 && (got = ::read(fd, text + size, sizeof text - 1 - size)) > 0;)
        size += std::size_t(got);
    ::close(fd);
    text[size] = '\0';
    const char* field = std::strstr(text, "\nVmData:");
    if (!field)
        return 0;
    return std::size_t(std::strtoull(field + 8, nullptr, 10)) * 1024; // in kB
}

// In the child: limits set, decoded, handed back; never returns.
[[noreturn]] void runChild(int fd, const DecodeBounds& bounds, const Decoder& decode) {
    // An interruption ends the child at once (the parent handles it); the soft processor limit
    // sends SIGXCPU, the hard one a second later SIGKILL.
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGXCPU, SIGPIPE})
        ::signal(signal, SIG_DFL);
    const rlimit cpu{rlim_t(bounds.cpuSeconds), rlim_t(bounds.cpuSeconds) + 1};
    ::setrlimit(RLIMIT_CPU, &cpu);
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    // The data limit counts the memory the decoder adds to what the process already has (its
    // writable mappings: the heap, not the libraries' code), so that a program holding much, or
    // a sanitizer's shadow memory, leaves the decoder the same room.
    const std::size_t limit = dataInUse() + bounds.memoryBytes;
    const rlimit data{rlim_t(limit), rlim_t(limit)};
    ::setrlimit(RLIMIT_DATA, &data);
    hostio::RgbaImage picture;
    std::string reason;
    errno = 0;
    Decoded outcome = Decoded::TooMuchMemory;
    try {
        outcome = decode(picture, reason);
    } catch (const std::bad_alloc&) {
        errno = ENOMEM;
    }
    // A decoder refused an allocation gives up with a reason of its own ("cannot display"),
    // which would call the file damaged: the allocator's mark says what happened.
    if ((outcome == Decoded::Damaged || outcome == Decoded::TooMuchMemory) && errno == ENOMEM) {
        outcome = Decoded::TooMuchMemory;
        reason = "more than " + std::to_string(bounds.memoryBytes >> 20) + " MiB";
    }
    if (reason.size() > maxReasonLength)
        reason.resize(maxReasonLength);
    if (outcome != Decoded::Yes)
        picture = {};
    Header header{std::uint32_t(outcome), std::uint32_t(reason.size()), picture.width,
                  picture.height};
    bool sent = writeAll(fd, &header, sizeof header) &&
                writeAll(fd, reason.data(), reason.size()) &&
                writeAll(fd, picture.pixels.data(), picture.pixels.size() * 4);
    ::_exit(sent ? 0 : 1);
}

// Reads exactly size bytes unless the deadline passes, the pipe ends or fails.
enum class ReadResult { Read, Ended, TimedOut };
ReadResult readAll(int fd, void* data, std::size_t size,
                   std::chrono::steady_clock::time_point deadline) {
    auto* bytes = static_cast<unsigned char*>(data);
    while (size > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return ReadResult::TimedOut;
        pollfd wait{fd, POLLIN, 0};
        int ready = ::poll(&wait, 1, int(std::min<long long>(left.count(), 1000)));
        if (ready < 0 && errno != EINTR)
            return ReadResult::Ended;
        if (ready <= 0)
            continue;
        ssize_t got = ::read(fd, bytes, size);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got <= 0)
            return ReadResult::Ended;
        bytes += got;
        size -= std::size_t(got);
    }
    return ReadResult::Read;
}

// The child's status and the processor time it used, once it has ended (killed first when it
// may still be running).
struct Ending {
    int status = -1;
    double cpuSeconds = 0;
};
Ending reap(pid_t child, bool kill) {
    if (kill)
        ::kill(child, SIGKILL);
    Ending ending;
    rusage usage{};
    while (::wait4(child, &ending.status, 0, &usage) < 0) {
        if (errno != EINTR)
            return {};
    }
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    ending.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    return ending;
}

} // namespace

Decoded decodeInChild(const DecodeBounds& bounds, std::size_t maxPixels, const Decoder& decode,
                      hostio::RgbaImage& picture, std::string& reason) {
    picture = {};
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        reason = std::string("cannot start its decoder: ") + std::strerror(errno);
        return Decoded::DecoderFailed;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        reason = std::string("cannot start its decoder: ") + std::strerror(errno);
        ::close(fds[0]);
        ::close(fds[1]);
        return Decoded::DecoderFailed;
    }
    if (child == 0) {
        ::close(fds[0]);
        runChild(fds[1], bounds, decode);
    }
    ::close(fds[1]);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(bounds.wallSeconds);

    Header header{};
    ReadResult got = readAll(fds[0], &header, sizeof header, deadline);
    std::string told;
    bool complete = false;
    if (got == ReadResult::Read && header.reasonLength <= maxReasonLength &&
        header.outcome <= std::uint32_t(Decoded::DecoderFailed)) {
        told.resize(header.reasonLength);
        got = readAll(fds[0], told.data(), told.size(), deadline);
        const bool decoded = Decoded(header.outcome) == Decoded::Yes;
        if (got == ReadResult::Read && !decoded) {
            complete = true;
        } else if (got == ReadResult::Read && header.width > 0 && header.height > 0 &&
                   std::uint64_t(header.width) * std::uint64_t(header.height) <= maxPixels) {
            picture.width = header.width;
            picture.height = header.height;
            picture.pixels.resize(std::size_t(header.width) * std::size_t(header.height));
            got = readAll(fds[0], picture.pixels.data(), picture.pixels.size() * 4, deadline);
            complete = got == ReadResult::Read;
        }
    }
    ::close(fds[0]);
    const Ending ending = reap(child, !complete || got == ReadResult::TimedOut);
    const int status = ending.status;
    // Everything handed back and the child ended well (or was reaped by someone else, which a
    // program that ignores SIGCHLD makes the kernel do).
    if (complete && (status == 0 || status == -1)) {
        reason = told;
        return Decoded(header.outcome);
    }
    picture = {};
    if (got == ReadResult::TimedOut) {
        reason = "more than " + std::to_string(bounds.wallSeconds) + " s";
        return Decoded::TooMuchWork;
    }
    if (status != -1 && WIFSIGNALED(status) &&
        (WTERMSIG(status) == SIGXCPU || WTERMSIG(status) == SIGKILL) &&
        ending.cpuSeconds >= bounds.cpuSeconds) {
        reason = "more than " + std::to_string(bounds.cpuSeconds) + " s of processor time";
        return Decoded::TooMuchWork;
    }
    if (status != -1 && WIFSIGNALED(status) &&
        (WTERMSIG(status) == SIGINT || WTERMSIG(status) == SIGTERM || WTERMSIG(status) == SIGHUP)) {
        reason = "its decoding was interrupted";
        return Decoded::DecoderFailed;
    }
    reason = "its decoder stopped: it needs more than " + std::to_string(bounds.memoryBytes >> 20) +
             " MiB of memory, or the file is damaged";
    return Decoded::DecoderFailed;
}

} // namespace picture
