#include "platform/files/files.h"

#include "platform/base/errors.h"
#include "platform/base/text.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int missingFile = 53;
constexpr int badFileMode = 54;
constexpr int diskFull = 61;
constexpr int tooManyFiles = 67;
constexpr int permissionDenied = 70;
constexpr int accessError = 75;
constexpr int missingPath = 76;

// An owned descriptor, closed when it goes out of scope unless released.
class UniqueFd {
  public:
    explicit UniqueFd(int fd = -1) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            if (fd_ >= 0) {
                ::close(fd_);
            }
            fd_ = other.release();
        }
        return *this;
    }
    ~UniqueFd() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

  private:
    int fd_;
};

// Which stage a failing system call belongs to; the same errno means different things when
// a file is opened, created or written.
enum class Stage { Directory, Open, Create, Data };

int errorForErrno(int error, Stage stage) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return stage == Stage::Directory ? missingPath : missingFile;
    case EWOULDBLOCK:
        return permissionDenied;
    case EMFILE:
    case ENFILE:
        return tooManyFiles;
    case ENOSPC:
    case EDQUOT:
        return stage == Stage::Data ? diskFull : tooManyFiles;
    default:
        // EACCES, EPERM, EISDIR, EROFS, ETXTBSY, ENAMETOOLONG and the rest: a refusal.
        return stage == Stage::Data ? diskFull : accessError;
    }
}

[[noreturn]] void raiseForErrno(int error, Stage stage, Service service) {
    raise(errorForErrno(error, stage), service);
}

// The real spelling of a DOS name, or the number of the error that refuses it.
struct CheckedName {
    std::string utf8;
    int refusal = 0;
};

CheckedName checkDosName(std::string_view dosName) {
    if (dosName.find_first_of("/\\:") != std::string_view::npos) {
        return {{}, missingPath};
    }
    if (dosName.empty() || dosName == "." || dosName == ".." ||
        dosName.find('\0') != std::string_view::npos) {
        return {{}, accessError};
    }
    return {cp437ToUtf8(dosName), 0};
}

std::string checkedUtf8Name(std::string_view dosName) {
    CheckedName checked = checkDosName(dosName);
    if (checked.refusal != 0) {
        raise(checked.refusal, Service::FileOpen);
    }
    return std::move(checked.utf8);
}

std::string asciiUpper(std::string_view name) {
    std::string upper(name);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return upper;
}

// The directory as a handle usable with the *at calls; it needs search permission only.
UniqueFd openDirectory(Service service) {
    const int fd = ::open(currentDirectory().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        raiseForErrno(errno, Stage::Directory, service);
    }
    return UniqueFd(fd);
}

// The entry of the directory whose name matches `wanted` ignoring the case of a-z: the exact
// spelling when present, else the first match in byte order. Nothing when none matches, or
// when the directory cannot be listed (then only the exact spelling is tried by the caller).
std::optional<std::string> findEntry(int directoryFd, const std::string& wanted) {
    const int listFd = ::openat(directoryFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0) {
        return std::nullopt;
    }
    DIR* listing = ::fdopendir(listFd);
    if (listing == nullptr) {
        ::close(listFd);
        return std::nullopt;
    }
    const std::string wantedUpper = asciiUpper(wanted);
    std::optional<std::string> best;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..") {
            continue;
        }
        if (name == wanted) {
            best = std::string(name);
            break;
        }
        if (asciiUpper(name) == wantedUpper && (!best || name < *best)) {
            best = std::string(name);
        }
    }
    ::closedir(listing);
    return best;
}

// The name to open: an existing entry of any case, else the name as a new file gets it.
std::string realName(int directoryFd, const std::string& utf8Name) {
    if (auto found = findEntry(directoryFd, utf8Name)) {
        return *found;
    }
    return asciiUpper(utf8Name);
}

bool isRegularFile(int fd) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

bool isNoRoom(int error) {
    return error == ENOSPC || error == EDQUOT;
}

std::string temporaryNameFor(const std::string& target, std::mt19937_64& random) {
    static constexpr char hexDigits[] = "0123456789ABCDEF";
    std::string name = ".~" + target.substr(0, 200) + ".";
    std::uint64_t bits = random();
    for (int i = 0; i < 12; ++i) {
        name += hexDigits[bits & 0xF];
        bits >>= 4;
    }
    return name;
}

// Creates a fresh temporary file beside the target, with the ordinary mode of a new file. On
// failure the descriptor is -1 and error holds the errno (EEXIST once the names ran out).
std::pair<UniqueFd, std::string> createTemporary(int directoryFd, const std::string& target,
                                                 int& error) {
    static std::mt19937_64 random(std::random_device{}() ^ static_cast<std::uint64_t>(::getpid()));
    error = EEXIST;
    for (int attempt = 0; attempt < 64 && error == EEXIST; ++attempt) {
        std::string name = temporaryNameFor(target, random);
        const int fd = ::openat(directoryFd, name.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd >= 0) {
            return {UniqueFd(fd), std::move(name)};
        }
        error = errno;
    }
    return {UniqueFd(), std::string()};
}

void syncDirectory(int directoryFd) {
    const int fd = ::openat(directoryFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd); // best effort: the rename itself has already happened
        ::close(fd);
    }
}

} // namespace

void setCurrentDirectory(const std::filesystem::path& directory) {
    fileState().directory = directory;
    fileState().directoryConfigured = true;
}

const std::filesystem::path& currentDirectory() {
    if (!fileState().directoryConfigured) {
        // Follows the working directory of the process, wherever it is now.
        static const std::filesystem::path workingDirectory(".");
        return workingDirectory;
    }
    return fileState().directory;
}

std::filesystem::path resolveDosName(std::string_view dosName) {
    const std::string utf8Name = checkedUtf8Name(dosName);
    const UniqueFd directory = openDirectory(Service::FileOpen);
    return currentDirectory() / realName(directory.get(), utf8Name);
}

DosFile DosFile::openForRead(std::string_view dosName) {
    const std::string utf8Name = checkedUtf8Name(dosName);
    if (const auto& supplied = fileState().supplied;
        supplied && upperCase(dosName) == supplied->dosName) {
        DosFile file;
        file.inMemory_ = true;
        file.memory_ = supplied->bytes();
        return file;
    }
    const UniqueFd directory = openDirectory(Service::FileOpen);
    const std::string name = realName(directory.get(), utf8Name);

    // Opened without waiting, so that a FIFO (or a link to one) cannot block; only a regular
    // file is then accepted. What is already no regular file is refused before the open, for
    // systems whose open would wait on a FIFO all the same.
    if (struct stat entry{};
        ::fstatat(directory.get(), name.c_str(), &entry, 0) == 0 && !S_ISREG(entry.st_mode)) {
        raise(accessError, Service::FileOpen);
    }
    UniqueFd fd(
        ::openat(directory.get(), name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.get() < 0) {
        raiseForErrno(errno, Stage::Open, Service::FileOpen);
    }
    if (!isRegularFile(fd.get())) {
        raise(accessError, Service::FileOpen);
    }
    if (::flock(fd.get(), LOCK_SH | LOCK_NB) != 0) {
        raiseForErrno(errno, Stage::Open, Service::FileOpen);
    }
    DosFile file;
    file.fd_ = fd.release();
    file.target_ = name;
    return file;
}

DosFile DosFile::openForWrite(std::string_view dosName) {
    const std::string utf8Name = checkedUtf8Name(dosName);
    UniqueFd directory = openDirectory(Service::FileOpen);
    const std::string name = realName(directory.get(), utf8Name);

    // A symbolic link is replaced by the new file and its target left alone, so nothing of the
    // target (its mode, its owner, its lock) passes to the new file. An existing regular file
    // must be writable and is held locked until the replacement is in place; its permission
    // bits and owner pass to the replacement. Anything else (a directory, a FIFO, a device) is
    // refused, without waiting on a FIFO.
    struct stat entry {};
    const bool isLink =
        ::fstatat(directory.get(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(entry.st_mode);
    UniqueFd lock;
    std::optional<struct stat> old;
    if (!isLink && ::fstatat(directory.get(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
        !S_ISREG(entry.st_mode)) {
        raise(accessError, Service::FileOpen);
    }
    if (!isLink) {
        lock = UniqueFd(::openat(directory.get(), name.c_str(),
                                 O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
        if (lock.get() < 0) {
            if (errno != ENOENT) {
                raiseForErrno(errno, Stage::Open, Service::FileOpen);
            }
        } else {
            struct stat info {};
            if (::fstat(lock.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
                raise(accessError, Service::FileOpen);
            }
            if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
                raiseForErrno(errno, Stage::Open, Service::FileOpen);
            }
            old = info;
        }
    }

    DosFile file;
    file.writing_ = true;
    file.target_ = name;
    int error = 0;
    auto [temporary, temporaryName] = createTemporary(directory.get(), name, error);
    if (temporary.get() >= 0) {
        if (old) {
            // Best effort: an unprivileged user cannot give a file away, and that is no failure.
            [[maybe_unused]] const int owned = ::fchown(temporary.get(), old->st_uid, old->st_gid);
            ::fchmod(temporary.get(), old->st_mode & 0777);
        }
        file.temporary_ = temporaryName;
        file.fd_ = temporary.release();
    } else if (old && (error == EACCES || error == EPERM || isNoRoom(error))) {
        // The directory refuses a new entry (permission, no inode left): the existing regular
        // file, which may be written, is saved in place at close().
        file.inPlace_ = true;
        file.fd_ = ::dup(lock.get());
        if (file.fd_ < 0) {
            raiseForErrno(errno, Stage::Open, Service::FileOpen);
        }
    } else if (error == EEXIST) {
        raise(tooManyFiles, Service::FileOpen);
    } else {
        raiseForErrno(error, Stage::Create, Service::FileOpen);
    }
    file.lockFd_ = lock.release();
    file.directoryFd_ = directory.release();
    return file;
}

DosFile::DosFile(DosFile&& other) noexcept
    : inMemory_(std::exchange(other.inMemory_, false)), memory_(std::move(other.memory_)),
      memoryAt_(std::exchange(other.memoryAt_, 0)), fd_(std::exchange(other.fd_, -1)),
      lockFd_(std::exchange(other.lockFd_, -1)),
      directoryFd_(std::exchange(other.directoryFd_, -1)),
      writing_(std::exchange(other.writing_, false)),
      inPlace_(std::exchange(other.inPlace_, false)), written_(std::move(other.written_)),
      target_(std::move(other.target_)), temporary_(std::move(other.temporary_)) {
    other.target_.clear();
    other.temporary_.clear();
}

DosFile& DosFile::operator=(DosFile&& other) noexcept {
    if (this != &other) {
        release();
        inMemory_ = std::exchange(other.inMemory_, false);
        memory_ = std::move(other.memory_);
        memoryAt_ = std::exchange(other.memoryAt_, 0);
        fd_ = std::exchange(other.fd_, -1);
        lockFd_ = std::exchange(other.lockFd_, -1);
        directoryFd_ = std::exchange(other.directoryFd_, -1);
        writing_ = std::exchange(other.writing_, false);
        inPlace_ = std::exchange(other.inPlace_, false);
        written_ = std::move(other.written_);
        target_ = std::move(other.target_);
        temporary_ = std::move(other.temporary_);
        other.target_.clear();
        other.temporary_.clear();
    }
    return *this;
}

DosFile::~DosFile() {
    release();
}

std::size_t DosFile::read(std::span<std::uint8_t> bytes) {
    if (inMemory_) {
        const std::size_t count = std::min(bytes.size(), memory_.size() - memoryAt_);
        std::copy_n(memory_.begin() + static_cast<std::ptrdiff_t>(memoryAt_), count, bytes.begin());
        memoryAt_ += count;
        return count;
    }
    if (fd_ < 0) {
        throw std::logic_error("DosFile::read on a closed file");
    }
    if (writing_) {
        raise(badFileMode, Service::FileRead);
    }
    std::size_t arrived = 0;
    while (arrived < bytes.size()) {
        const ssize_t n = ::read(fd_, bytes.data() + arrived, bytes.size() - arrived);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            raiseForErrno(errno, Stage::Open, Service::FileRead);
        }
        if (n == 0) {
            break; // the end of the file
        }
        arrived += static_cast<std::size_t>(n);
    }
    return arrived;
}

void DosFile::write(std::span<const std::uint8_t> bytes) {
    if (fd_ < 0) {
        throw std::logic_error("DosFile::write on a closed file");
    }
    if (!writing_) {
        raise(badFileMode, Service::FileWrite);
    }
    if (inPlace_) {
        written_.insert(written_.end(), bytes.begin(), bytes.end());
        return;
    }
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // No room for a second copy: the old file is written in place at close() instead.
            if (isNoRoom(n < 0 ? errno : ENOSPC) && saveInPlaceInstead()) {
                written_.insert(written_.end(), bytes.begin(), bytes.end());
                return;
            }
            raise(diskFull, Service::FileWrite);
        }
        written += static_cast<std::size_t>(n);
    }
    // Kept while an old file exists, for a save in place should the copy run out of room.
    if (lockFd_ >= 0) {
        written_.insert(written_.end(), bytes.begin(), bytes.end());
    }
}

bool DosFile::saveInPlaceInstead() noexcept {
    if (lockFd_ < 0) {
        return false; // no old file to write over
    }
    const int target = ::dup(lockFd_);
    if (target < 0) {
        return false;
    }
    // The copy goes, and with it the room it took.
    ::close(std::exchange(fd_, target));
    ::unlinkat(directoryFd_, temporary_.c_str(), 0);
    temporary_.clear();
    inPlace_ = true;
    return true;
}

void DosFile::closeInPlace() {
    // The room for every byte is secured before the first old byte is overwritten, so a file
    // that grows either fits whole or stays as it was.
    struct stat info {};
    const auto size = static_cast<off_t>(written_.size());
    if (::fstat(fd_, &info) != 0) {
        raiseForErrno(errno, Stage::Data, Service::FileClose);
    }
    if (size > info.st_size) {
        if (::fallocate(fd_, 0, info.st_size, size - info.st_size) != 0) {
            [[maybe_unused]] const int restored = ::ftruncate(fd_, info.st_size); // any part given
            raise(diskFull, Service::FileClose);
        }
    }
    std::size_t done = 0;
    while (done < written_.size()) {
        const ssize_t n =
            ::pwrite(fd_, written_.data() + done, written_.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            raise(diskFull, Service::FileClose);
        }
        done += static_cast<std::size_t>(n);
    }
    if (::ftruncate(fd_, size) != 0 || ::fsync(fd_) != 0) {
        raise(diskFull, Service::FileClose);
    }
}

void DosFile::close() {
    if (inMemory_) {
        release();
        return;
    }
    if (fd_ < 0) {
        return;
    }
    if (!writing_) {
        release();
        return;
    }
    // The temporary file holds exactly what was written: it was created empty and only ever
    // written in sequence, so it needs no cut. It must be on the disk before it replaces the
    // old file, so that a crash leaves one of the two whole.
    if (!inPlace_ && ::fsync(fd_) != 0) {
        const int error = errno;
        if (!isNoRoom(error) || !saveInPlaceInstead()) {
            release();
            raiseForErrno(error, Stage::Data, Service::FileClose);
        }
    }
    if (inPlace_) {
        try {
            closeInPlace();
        } catch (...) {
            release();
            throw;
        }
        release();
        return;
    }
    if (::close(std::exchange(fd_, -1)) != 0) {
        const int error = errno;
        release();
        raiseForErrno(error, Stage::Data, Service::FileClose);
    }
    if (::renameat(directoryFd_, temporary_.c_str(), directoryFd_, target_.c_str()) != 0) {
        const int error = errno;
        release();
        raiseForErrno(error, Stage::Create, Service::FileClose);
    }
    temporary_.clear();
    syncDirectory(directoryFd_);
    release();
}

void DosFile::release() noexcept {
    if (fd_ >= 0) {
        ::close(fd_);
    }
    if (writing_ && !temporary_.empty() && directoryFd_ >= 0) {
        ::unlinkat(directoryFd_, temporary_.c_str(), 0);
    }
    if (lockFd_ >= 0) {
        ::close(lockFd_); // releases the target's lock
    }
    if (directoryFd_ >= 0) {
        ::close(directoryFd_);
    }
    inMemory_ = false;
    memory_.clear();
    memoryAt_ = 0;
    fd_ = -1;
    lockFd_ = -1;
    directoryFd_ = -1;
    writing_ = false;
    inPlace_ = false;
    written_.clear();
    target_.clear();
    temporary_.clear();
}

FileState& fileState() {
    static FileState theFileState;
    return theFileState;
}

} // namespace platform
