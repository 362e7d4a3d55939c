#pragma once
// Records what the speaker plays into a sound file (48 kHz, 16-bit mono), through the same
// band-limited synthesis that feeds the sound device: WAV (RF64 past 4 GB), FLAC or Ogg Vorbis.

#include "platform/base/host_types.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace hostio {

enum class AudioFormat { Wav, Flac, Ogg };

// The format a file name's extension names (.wav, .flac, .ogg, any case); false for others.
bool audioFormatOf(const std::filesystem::path& path, AudioFormat& format);

// Where a recording's encoded bytes go: the output file (util/output_file.h), or in a
// test any store that behaves as a file. A sink that fails abandons itself (and says so once).
class RecordingSink {
  public:
    virtual ~RecordingSink() = default;
    virtual std::int64_t length() = 0;
    // The new position, or -1 when it cannot seek.
    virtual std::int64_t seek(std::int64_t offset, int whence) = 0;
    virtual std::int64_t read(void* bytes, std::int64_t count) = 0;
    // The bytes taken: all of them, or 0 once the sink has failed.
    virtual std::int64_t write(const void* bytes, std::int64_t count) = 0;
    virtual std::int64_t tell() = 0;
    virtual bool seekable() const = 0;
    virtual bool abandoned() const = 0;
    virtual void fail(int error) = 0;
    virtual bool commit() = 0;
    virtual void discard() = 0;
    // The descriptor of a regular output file whose header may be read back and patched; -1
    // for anything else.
    virtual int patchableFd() const = 0;
};

class WavRecorder {
  public:
    WavRecorder();
    // Opens the output (util/output_file.h: "-" is standard output; what cannot seek
    // gets a WAV whose header says "as long as it goes"); false with a reason on failure.
    // FLAC and Ogg need a file that can seek.
    bool open(const std::filesystem::path& path, std::string& error);
    bool open(const std::filesystem::path& path, AudioFormat format, std::string& error);
    // Records into sink instead of a file (a test's store).
    bool open(std::unique_ptr<RecordingSink> sink, AudioFormat format, std::string& error);
    ~WavRecorder(); // an unfinished recording is removed

    // Takes one speaker change (in the order the speaker made them).
    void apply(const platform::SpeakerEvent& event);
    // Renders and writes everything up to machine time t (never earlier changes later).
    void advanceTo(double timeSeconds);
    // Renders and writes exactly the first totalSamples samples, without keeping any back: for
    // a caller that replays another synthesis's changes and knows none comes for them later.
    void renderToSample(std::uint64_t totalSamples);
    // The length of a recording finished at endSeconds: to the sample after it, and the last
    // edge's reach.
    static double recordedSeconds(double endSeconds);

    // Renders up to endSeconds, closes the file and moves it into place. False with a reason.
    bool finish(double endSeconds, std::string& error);

  private:
    struct State;
    std::unique_ptr<State> state_;
};

#if defined(__EMSCRIPTEN__)
// A synthesis carried out beside the program's thread, where the WebAssembly build can start
// one (the node build: a second instance of the program on node's idle main thread). It takes
// a file recording's orders in the order given and hands back, in order, the blocks of samples
// each render order makes, exactly those the recorder's own synthesis would make.
class SynthesisBeside {
  public:
    virtual ~SynthesisBeside() = default;
    virtual void apply(const platform::SpeakerEvent& event) = 0;
    // Asks for every sample up to totalSamples; returns at once.
    virtual void renderTo(std::uint64_t totalSamples) = 0;
    // Copies the next block rendered into samples (room for blockSamples) and gives its count,
    // endsRequest telling whether it is the last of its render order; -1 when none is ready
    // and wait is false.
    virtual long take(std::int16_t* samples, bool wait, bool& endsRequest) = 0;
};
// Starts one for a recording whose blocks hold at most blockSamples samples; nullptr where none
// can be had, and the recording is synthesised on the program's thread.
using SynthesisBesideStarter = std::unique_ptr<SynthesisBeside> (*)(std::size_t blockSamples);
// Installed once, by the program that has one, before any recording opens.
void setSynthesisBeside(SynthesisBesideStarter start);
#endif

} // namespace hostio
