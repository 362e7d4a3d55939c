#pragma once
// The writer of a long recording into a regular output file (util/output_file.h): the bytes
// are gathered into large pieces and written by a thread of its own, so that the caller's work
// (the synthesis) overlaps the kernel's copy, and the disk's writeback of each few MiB is
// started as soon as they are written, so that the final flush of commit() waits only for the
// last of them. The file gets exactly the bytes given, in order, as out.write() would write
// them; the output's rules (its temporary file, its flush and rename, its one warning when a
// write fails) stay the output file's own.
//
// While pieces are in flight the thread owns the descriptor: the caller calls drain() before
// it uses out itself (to seek, read back or commit). Where there are no threads (the
// WebAssembly build) the pieces are written at once, still whole.

#include "util/output_file.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace hostio {

class WriteBehind {
  public:
    // The size of one write, and how many written bytes start one writeback.
    static constexpr std::size_t pieceBytes = std::size_t{1} << 20;
    static constexpr std::size_t writebackBytes = std::size_t{8} << 20;
    // Ranges whose writeback is started and not yet waited for: the dirty bytes of the file
    // stay within about this many writebacks.
    static constexpr std::size_t writebacksInFlight = 4;
    // The bytes that stay in the page cache once written; beyond them, what is on the disk
    // is dropped from it.
    static constexpr std::size_t cachedBytes = std::size_t{256} << 20;
    // Pieces written or waiting at once: the memory it holds is at most this many pieces.
    static constexpr std::size_t piecesInFlight = 4;

    explicit WriteBehind(OutputFile& out);
    ~WriteBehind(); // drains
    WriteBehind(const WriteBehind&) = delete;
    WriteBehind& operator=(const WriteBehind&) = delete;

    // Takes bytes to append at the output's position. False once a write has failed (the
    // output is then abandoned with its warning, and nothing more is written).
    bool write(const void* bytes, std::size_t size);
    // Writes everything taken so far and waits for it. False when a write failed.
    bool drain();
    // True once a write has failed (as soon as the thread has seen it).
    bool failed() const;
    // True when no piece is being written or waits to be: the caller may read out's state.
    bool idle() const;

  private:
    using Piece = std::vector<unsigned char>;
    void handOver();               // the piece being filled goes to the thread
    void writePiece(Piece& piece); // on the thread (or at once without one)
    void run();

    OutputFile& out_;
    Piece filling_;
    std::int64_t written_ = 0; // bytes written by the thread (its own count)
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
    std::int64_t writebackStart_ = 0; // the first byte whose writeback is not started
    std::int64_t startOffset_ = 0;    // the descriptor's position when this began
    bool writeback_ = false;          // a regular file whose writeback can be started
    struct Range {
        std::int64_t from, length;
    };
    std::deque<Range> inWriteback_; // started and not yet waited for, oldest first
#endif

    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::deque<Piece> queued_; // full pieces, oldest first
    std::vector<Piece> spare_; // emptied pieces, their storage kept
    bool busy_ = false;        // the thread is writing a piece
    bool failed_ = false;
#if !defined(__EMSCRIPTEN__)
    bool stopping_ = false;
    std::thread thread_;
#endif
};

} // namespace hostio
