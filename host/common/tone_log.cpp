#include "host/common/tone_log.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace hostio {

void ToneLog::record(double timeSeconds, int frequencyHz, float durationTicks, int errorNumber) {
    char line[96];
    int length = std::snprintf(line, sizeof line, "%.6f %d %.9g", timeSeconds, frequencyHz,
                               static_cast<double>(durationTicks));
    if (errorNumber != 0)
        std::snprintf(line + length, sizeof line - length, " %d", errorNumber);
    lines_.emplace_back(line);
}

bool ToneLog::write(const std::filesystem::path& path, std::string& error) const {
    std::string text;
    for (const std::string& line : lines_) {
        text += line;
        text += '\n';
    }
    std::filesystem::path temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = path;
        temporary += ".part-" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        error = "cannot write the tone log " + path.string() + ": " + std::strerror(errno);
        return false;
    }
    int failure = 0;
    for (std::size_t done = 0; done < text.size() && failure == 0;) {
        ssize_t written = ::write(fd, text.data() + done, text.size() - done);
        if (written > 0)
            done += static_cast<std::size_t>(written);
        else if (written < 0 && errno != EINTR)
            failure = errno;
    }
    if (::close(fd) != 0 && failure == 0)
        failure = errno;
    if (failure == 0 && std::rename(temporary.c_str(), path.c_str()) != 0)
        failure = errno;
    if (failure != 0) {
        ::unlink(temporary.c_str());
        error = "cannot write the tone log " + path.string() + ": " + std::strerror(failure);
        return false;
    }
    return true;
}

} // namespace hostio
