#pragma once
// Folder platform/files/: what it may include is in the table of docs/layout.md.
// DOS-style files in the emulated current directory. Names are DOS names: an upper-case name
// matches an existing file of any case (the exact spelling wins when several match); a new file
// gets the upper-case name. Failures raise the file-service errors: 53 missing file, 76 missing
// path, 70 sharing conflict, 75 other refusal, 67 too many files or no room for an entry,
// 61 failed or short write.
//
// A DOS name is a plain name in the current directory: a name with a path separator ("/" or a
// backslash) or a drive (":") is refused with 76, as the emulated disk has no other directory; an
// empty name, "." or ".." and a name holding a NUL byte are refused with 75. Names are code page
// 437 bytes; the real file names are their UTF-8 spelling.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A file the emulated disk holds in place of one of the directory: opening dosName for reading
// reads what bytes() gives then, and the directory's own file of that name is never opened.
struct SuppliedFile {
    std::string dosName; // upper case
    std::function<std::vector<std::uint8_t>()> bytes;
};

// The files' state: a part of the machine, whose one instance fileState() returns
// (platform::Machine holds it, platform/machine/machine.h).
struct FileState {
    std::filesystem::path directory;
    bool directoryConfigured = false;
    std::optional<SuppliedFile> supplied;
};
FileState& fileState();

// The emulated current directory (the process's working directory unless set).
void setCurrentDirectory(const std::filesystem::path& directory);
const std::filesystem::path& currentDirectory();

// The real path a DOS name refers to in the current directory (an existing file of any case,
// else the upper-case name).
std::filesystem::path resolveDosName(std::string_view dosName);

// An open file. A file opened for writing replaces the old one only when it is closed: its
// bytes go to a temporary file in the same directory, renamed over the old one by close(), so
// a failed save leaves the old file whole. Destroying a write file without close() discards it.
// Where the directory refuses a new file, or has no room for a second copy, an existing regular
// file is written in place instead, at close() and only once the room for all of it is secured,
// so that it is never left half-written either. Only regular files are opened: a FIFO, a device
// or a socket is refused with 75 without waiting.
class DosFile {
  public:
    // Shared access: other writers are shut out while it is open.
    static DosFile openForRead(std::string_view dosName);
    // Exclusive access: all other access is shut out while it is open.
    static DosFile openForWrite(std::string_view dosName);

    DosFile(DosFile&& other) noexcept;
    DosFile& operator=(DosFile&& other) noexcept;
    DosFile(const DosFile&) = delete;
    DosFile& operator=(const DosFile&) = delete;
    ~DosFile();

    // Reads up to bytes.size() bytes in one request; returns how many arrived.
    std::size_t read(std::span<std::uint8_t> bytes);
    // Writes all bytes in one request; error 61 when they do not all go.
    void write(std::span<const std::uint8_t> bytes);
    // Closes; a write file is cut at its current position and replaces the old file.
    void close();

  private:
    DosFile() = default;
    void release() noexcept;
    // Gives up the temporary copy and turns the write into a save in place over the old file;
    // false when there is no old regular file.
    bool saveInPlaceInstead() noexcept;
    // Writes written_ over the old file, cut to its length, and flushes it (error 61 when the
    // room cannot be had; the old file is then as it was).
    void closeInPlace();

    bool inMemory_ = false;            // a supplied file, read from memory_
    std::vector<std::uint8_t> memory_; // its bytes
    std::size_t memoryAt_ = 0;         // and how many have been read
    int fd_ = -1;                      // the open file (the temporary one when writing)
    int lockFd_ = -1;                  // the locked target of a write, when it existed
    int directoryFd_ = -1;             // the directory of a write, where the rename happens
    bool writing_ = false;
    bool inPlace_ = false; // the bytes wait in written_ and go over the old file at close()
    std::vector<std::uint8_t> written_; // what a write has written, for a save in place
    std::filesystem::path target_;      // a write's target name within the directory
    std::filesystem::path temporary_;   // a write's temporary name, until renamed or removed
};

} // namespace platform
