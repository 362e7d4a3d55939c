#include "picture/memory_image_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

namespace picture {

std::vector<std::uint8_t> encodeMemoryImage(const MemoryImage& image) {
    const auto length = std::uint16_t(image.data.size());
    std::vector<std::uint8_t> bytes(7 + std::size_t(length));
    bytes[0] = 0xFD;
    bytes[1] = std::uint8_t(image.segment & 0xFF);
    bytes[2] = std::uint8_t(image.segment >> 8);
    bytes[3] = std::uint8_t(image.offset & 0xFF);
    bytes[4] = std::uint8_t(image.offset >> 8);
    bytes[5] = std::uint8_t(length & 0xFF);
    bytes[6] = std::uint8_t(length >> 8);
    std::copy(image.data.begin(), image.data.begin() + length, bytes.begin() + 7);
    return bytes;
}

bool readMemoryImage(const std::filesystem::path& path, MemoryImage& image, std::string& error) {
    const bool standardInput = path == "-";
    std::ifstream opened;
    if (!standardInput) {
        opened.open(path, std::ios::binary);
        if (!opened) {
            error = "cannot read " + path.string() + ": " + std::strerror(errno);
            return false;
        }
    }
    std::istream& file = standardInput ? std::cin : opened;
    const std::string name = standardInput ? "standard input" : path.string();
    std::uint8_t header[7] = {};
    file.read(reinterpret_cast<char*>(header), sizeof header);
    if (file.gcount() != std::streamsize(sizeof header)) {
        error = name + " is not a memory-image file: shorter than its 7-byte header";
        return false;
    }
    image.segment = std::uint16_t(header[1] | header[2] << 8);
    image.offset = std::uint16_t(header[3] | header[4] << 8);
    const std::size_t length = std::size_t(header[5] | header[6] << 8);
    image.data.assign(length, 0);
    file.read(reinterpret_cast<char*>(image.data.data()), std::streamsize(length));
    if (std::size_t(file.gcount()) != length) {
        error = name + " is shorter than its header says (" + std::to_string(length) +
                " bytes of data, " + std::to_string(file.gcount()) + " found)";
        return false;
    }
    return true;
}

bool writeFileReplacing(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                        std::string& error) {
    if (path == "-") {
        std::cout.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!std::cout.flush()) {
            error = "cannot write to standard output";
            return false;
        }
        return true;
    }
    const std::filesystem::path directory =
        path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
    std::string temporary = (directory / ("." + path.filename().string() + ".XXXXXX")).string();
    int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        error = "cannot write " + path.string() + ": " + std::strerror(errno);
        return false;
    }
    auto fail = [&](int code) {
        error = "cannot write " + path.string() + ": " + std::strerror(code);
        if (fd >= 0)
            ::close(fd);
        ::unlink(temporary.c_str());
        return false;
    };
    std::size_t written = 0;
    while (written < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return fail(n < 0 ? errno : ENOSPC);
        written += std::size_t(n);
    }
    // An ordinary file's permissions (mkstemp makes it private to the owner).
    mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(fd, 0666 & ~mask) != 0 || ::fsync(fd) != 0)
        return fail(errno);
    int closed = ::close(fd);
    fd = -1;
    if (closed != 0)
        return fail(errno);
    if (::rename(temporary.c_str(), path.c_str()) != 0)
        return fail(errno);
    return true;
}

} // namespace picture
