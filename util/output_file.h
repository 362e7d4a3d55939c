#pragma once
// One output file named on the command line (--wav, --tones, and every later one), opened at
// start so that a bad name fails before the program runs, and written by the rules of
// whole_file.h: devices and pipes streamed into, links followed, a regular file replaced by
// commit() only, so that a run that fails leaves the old file whole and no partial file.
// An output that fails to write (a full disk, a reader that has gone) is abandoned at once with
// one warning on standard error, its partial file removed; the run goes on without it.

#include "util/whole_file.h"

#include <cstddef>
#include <filesystem>
#include <string>

namespace hostio {

class OutputFile {
  public:
    // what: how messages call it ("the WAV file"). Throws HostFailure with a one-line reason
    // when it cannot be opened (a missing or read-only folder, a directory, a socket...).
    OutputFile(std::string what, std::filesystem::path path);
    ~OutputFile(); // an output not committed is removed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Where the bytes go (-1 once abandoned or finished).
    int fd() const { return file_.fd(); }
    // True for standard output, devices and pipes: no rename, no removal.
    bool isStream() const { return file_.isStream(); }
    // False when fd() cannot seek (a pipe, a terminal): a format that rewrites its header at
    // the end must then write a header that needs no rewriting.
    bool seekable() const { return file_.seekable(); }
    bool abandoned() const { return abandoned_; }
    const std::filesystem::path& path() const { return path_; }
    const std::string& what() const { return what_; }

    // Writes all bytes. False when the output is or becomes abandoned (then nothing more is
    // written; the one warning has been given).
    bool write(const void* bytes, std::size_t size);
    // Abandons the output after a write by someone else on fd() failed with errno error.
    void fail(int error);
    // Puts the finished file in place (flushed to disk, renamed over the target); for a
    // stream, closes it. False when the output was abandoned or fails now (one warning).
    bool commit();
    // Removes what was written (a run that did not end well); a stream is only closed.
    void discard();

  private:
    std::string what_;
    std::filesystem::path path_; // as named
    WholeFile file_;
    bool abandoned_ = false;
    bool finished_ = false;
};

// How many outputs were abandoned during this process (their warnings given).
int abandonedOutputs();
// Counts an output abandoned by its own writer (one that does not go through OutputFile).
void noteAbandonedOutput();

} // namespace hostio
