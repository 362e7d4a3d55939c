#include "util/write_behind.h"

#include "util/interruption.h"

#include <algorithm>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace hostio {

WriteBehind::WriteBehind(OutputFile& out) : out_(out) {
    filling_.reserve(pieceBytes);
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
    if (!out_.isStream() && out_.fd() >= 0) {
        off_t at = ::lseek(out_.fd(), 0, SEEK_CUR);
        writeback_ = at >= 0;
        startOffset_ = at >= 0 ? at : 0;
    }
#endif
}

WriteBehind::~WriteBehind() {
    drain();
#if !defined(__EMSCRIPTEN__)
    {
        std::lock_guard<std::mutex> hold(lock_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable())
        thread_.join();
#endif
}

bool WriteBehind::failed() const {
    std::lock_guard<std::mutex> hold(lock_);
    return failed_;
}

bool WriteBehind::idle() const {
    std::lock_guard<std::mutex> hold(lock_);
    return queued_.empty() && !busy_;
}

bool WriteBehind::write(const void* bytes, std::size_t size) {
    auto* at = static_cast<const unsigned char*>(bytes);
    while (size > 0) {
        std::size_t room = pieceBytes - filling_.size();
        std::size_t taken = std::min(room, size);
        filling_.insert(filling_.end(), at, at + taken);
        at += taken;
        size -= taken;
        if (filling_.size() == pieceBytes)
            handOver();
    }
    return !failed();
}

bool WriteBehind::drain() {
    if (!filling_.empty())
        handOver();
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [&] { return queued_.empty() && !busy_; });
    return !failed_;
}

void WriteBehind::handOver() {
#if defined(__EMSCRIPTEN__)
    writePiece(filling_);
    filling_.clear();
#else
    std::unique_lock<std::mutex> hold(lock_);
    if (failed_) {
        filling_.clear(); // nothing more is written once a write has failed
        return;
    }
    if (!thread_.joinable())
        thread_ = std::thread([this] { run(); });
    // The caller waits while the thread has its fill of pieces: memory stays bounded.
    changed_.wait(hold, [&] { return queued_.size() + (busy_ ? 1 : 0) < piecesInFlight; });
    queued_.push_back(std::move(filling_));
    if (!spare_.empty()) {
        filling_ = std::move(spare_.back());
        spare_.pop_back();
    } else {
        filling_ = Piece();
        filling_.reserve(pieceBytes);
    }
    hold.unlock();
    changed_.notify_all();
#endif
}

void WriteBehind::writePiece(Piece& piece) {
    if (!out_.write(piece.data(), piece.size())) {
        std::lock_guard<std::mutex> hold(lock_);
        failed_ = true;
        return;
    }
    written_ += static_cast<std::int64_t>(piece.size());
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
    // The disk starts on these bytes now rather than at the final flush; the flush then waits
    // only for what is still in flight. Once writebacksInFlight ranges are on their way, the
    // oldest is waited for, so that the dirty part of the file stays bounded while the disk
    // always has the next ranges queued (waiting for the one just before, the thread stood
    // still for each range's whole trip to the disk). Past the first cachedBytes, a range on
    // the disk is also dropped from the page cache: a long recording (hours of sound) does not
    // fill the memory with its pages, nor make this thread reclaim memory to write on; a
    // shorter one stays cached for whoever plays it next. A file system that cannot do this
    // only makes the flush do it all.
    if (writeback_ && written_ - writebackStart_ >= static_cast<std::int64_t>(writebackBytes)) {
        Range started{startOffset_ + writebackStart_, written_ - writebackStart_};
        ::sync_file_range(out_.fd(), started.from, started.length, SYNC_FILE_RANGE_WRITE);
        writebackStart_ = written_;
        if (inWriteback_.size() == writebacksInFlight) {
            Range oldest = inWriteback_.front();
            inWriteback_.pop_front();
            if (::sync_file_range(out_.fd(), oldest.from, oldest.length,
                                  SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                                      SYNC_FILE_RANGE_WAIT_AFTER) == 0 &&
                oldest.from + oldest.length >
                    startOffset_ + static_cast<std::int64_t>(cachedBytes)) {
                std::int64_t drop =
                    std::max(oldest.from, startOffset_ + static_cast<std::int64_t>(cachedBytes));
                ::posix_fadvise(out_.fd(), drop, oldest.from + oldest.length - drop,
                                POSIX_FADV_DONTNEED);
            }
        }
        inWriteback_.push_back(started);
    }
#endif
}

void WriteBehind::run() {
#if !defined(__EMSCRIPTEN__)
    leaveSignalsToProgramThread();
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        changed_.wait(hold, [&] { return stopping_ || !queued_.empty(); });
        if (queued_.empty())
            return;
        Piece piece = std::move(queued_.front());
        queued_.pop_front();
        busy_ = true;
        bool skip = failed_;
        hold.unlock();
        if (!skip)
            writePiece(piece);
        piece.clear();
        hold.lock();
        spare_.push_back(std::move(piece));
        busy_ = false;
        changed_.notify_all();
    }
#endif
}

} // namespace hostio
