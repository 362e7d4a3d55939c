#pragma once
// The one way every writer of the program and its tools puts a file on the disk (outputs,
// PNGs, screens, picture files), with one rule each (docs/files.md):
//  - names: "-" is standard output; a character or block device or a FIFO (or a link to one)
//    is streamed into, never created, replaced or removed; a symbolic link is followed to its
//    target (see write_target.h), which is written, so the link stays; a directory or a socket
//    is refused;
//  - temporary files: a regular file is written to a new file beside its real target, created
//    exclusively (O_CREAT|O_EXCL|O_NOFOLLOW: a planted name or link is never followed or
//    reused) under an unpredictable hidden name `.NAME.XXXXXXXXXXXX.part`;
//  - permissions: a replacement takes the permission bits (and, where the user may set them,
//    the owner and group) of the regular file it replaces; a new file gets 0666 less the umask;
//    an existing file the user may not write is refused, as a shell's redirection refuses it;
//  - durability: finish() flushes the file to disk, renames it over the target and flushes the
//    folder, so that a crash leaves the old file or the new one whole, never a mix; a file not
//    finished is removed and the old one stays as it was.
// Nothing here prints: each call gives errno's value, and the caller tells the user.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace hostio {

class WholeFile {
  public:
    WholeFile() = default;
    ~WholeFile(); // a file not finished is discarded
    WholeFile(const WholeFile&) = delete;
    WholeFile& operator=(const WholeFile&) = delete;

    // Opens path for writing by the rules above. False with errno's value in error; reason
    // then says why in words ("Is a directory", "a socket is not a file").
    bool open(const std::filesystem::path& path, int& error, std::string& reason);

    // Where the bytes go (-1 before open and after finish or discard).
    int fd() const { return fd_; }
    // True for standard output, devices and pipes: nothing is renamed or removed.
    bool isStream() const { return stream_; }
    // False when fd() cannot seek (a pipe, a terminal).
    bool seekable() const { return seekable_; }

    // Puts the file in place by the durability rule; a stream is closed (standard output is
    // left open). False with errno's value in error; the temporary file is then removed.
    bool finish(int& error);
    // Closes and removes what was written; the old file stays.
    void discard();

  private:
    int fd_ = -1;
    bool stream_ = false;
    bool seekable_ = true;
    std::filesystem::path target_;
    std::filesystem::path temporary_;
};

// Writes all of bytes to fd, again after a signal's interruption: 0, or errno's value.
int writeAll(int fd, const void* bytes, std::size_t size);

// Creates a new, empty file in folder for writing (read too), exclusively, under a hidden
// unpredictable name made from baseName: its fd, or -1 with errno set. Its name in temporary.
int createTemporaryFile(const std::filesystem::path& folder, const std::string& baseName,
                        mode_t mode, std::filesystem::path& temporary);

// Writes bytes as the whole of path by the rules above. False with a one-line reason,
// "cannot write PATH: REASON" ("cannot write standard output: REASON" for "-").
bool writeWholeFile(const std::filesystem::path& path, std::string_view bytes, std::string& error);
inline bool writeWholeFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                           std::string& error) {
    return writeWholeFile(path, {reinterpret_cast<const char*>(bytes.data()), bytes.size()}, error);
}

} // namespace hostio
