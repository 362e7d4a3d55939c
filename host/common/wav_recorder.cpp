#include "host/common/wav_recorder.h"

#include "audio/band_limited_step.h"
#include "audio/level_samples.h"
#include "audio/square_synth.h"
#include "util/host_failure.h"
#include "util/interruption.h"
#include "util/output_file.h"
#include "util/write_behind.h"

#include <sndfile.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace hostio {

namespace {

using audio::BandLimitedStep;

// Samples kept unrendered behind the clock: the synthesis places changes that far ahead of
// its output, so a change announced for the current time (a stop, the tone after it) still
// takes effect at its exact time, with its whole band-limited edge.
constexpr std::uint64_t lagSamples = audio::SquareSynth::placedAheadSamples;
// Samples written after the end, so that the last edge completes.
constexpr std::uint64_t tailSamples = BandLimitedStep::taps - BandLimitedStep::leadSamples;
// Samples rendered and encoded at once (128 KB of them).
constexpr std::size_t blockSamples = 65536;
// Blocks of levels rendered and not yet written, at most: enough for the synthesis to go on
// while a block is encoded and written, few enough to keep the memory small (1 MiB).
constexpr std::size_t levelBlocksAhead = 4;
// The encoding thread, once it has caught up, is woken again when this many blocks wait (or
// the synthesis has nothing more to do for now): each wake-up costs both threads a system
// call and the woken one a trip through the scheduler, so they come for several blocks.
constexpr std::size_t encodeFrom = 2;
// While the clock moves on, a file is rendered once this many samples are due: the speaker's
// changes wait in the synthesis until then, placed at their exact times all the same, so the
// samples are those of rendering at every step. A stream (a pipe that may be played as it
// comes) is rendered up to the clock at every step.
constexpr std::uint64_t renderStepSamples = 2 * blockSamples;

std::uint32_t littleEndian32(const unsigned char* bytes) {
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// libsndfile writes RF64 files, downgraded to RIFF or not, with the extensible format chunk,
// which some WAV readers refuse. A downgraded file gets the plain PCM format chunk instead;
// the 24 bytes this frees become a JUNK chunk, so no other byte moves. False on a read or
// write failure.
bool usePlainFormatChunk(int fd) {
    unsigned char header[12];
    if (::pread(fd, header, sizeof header, 0) != static_cast<ssize_t>(sizeof header))
        return false;
    if (std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "WAVE", 4) != 0)
        return true; // RF64: its readers know the extensible chunk
    static const unsigned char pcmSubformat[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                                   0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    off_t at = sizeof header;
    for (int chunks = 0; chunks < 8; ++chunks) {
        unsigned char chunk[8 + 40];
        if (::pread(fd, chunk, 8, at) != 8)
            return false;
        std::uint32_t size = littleEndian32(chunk + 4);
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (size != 40)
                return true;
            if (::pread(fd, chunk + 8, 40, at + 8) != 40)
                return false;
            const unsigned char* format = chunk + 8;
            if (format[0] != 0xFE || format[1] != 0xFF ||
                std::memcmp(format + 24, pcmSubformat, sizeof pcmSubformat) != 0)
                return true;
            unsigned char plain[48] = {'f', 'm', 't', ' ', 16, 0, 0, 0};
            std::memcpy(plain + 8, format, 16); // channels, rate, byte rate, block, bits
            plain[8] = 1;                       // PCM
            plain[9] = 0;
            std::memcpy(plain + 24, "JUNK\x10\0\0\0", 8); // 16 zero bytes follow
            return ::pwrite(fd, plain, sizeof plain, at) == static_cast<ssize_t>(sizeof plain);
        }
        at += 8 + static_cast<off_t>(size) + (size & 1);
    }
    return true;
}

// The header of a WAV written into a pipe or a terminal, where the sizes can never be written
// afterwards: both say "as long as it goes" (0xFFFFFFFF), as streaming readers expect.
bool writeStreamHeader(OutputFile& out, int sampleRateHz) {
    auto put32 = [](unsigned char* at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            at[i] = static_cast<unsigned char>(value >> (8 * i));
    };
    unsigned char header[44] = {'R', 'I', 'F', 'F', 0,  0, 0, 0, 'W', 'A', 'V', 'E',
                                'f', 'm', 't', ' ', 16, 0, 0, 0, 1,   0,   1,   0};
    put32(header + 4, 0xFFFFFFFF);
    put32(header + 24, static_cast<std::uint32_t>(sampleRateHz));
    put32(header + 28, static_cast<std::uint32_t>(sampleRateHz) * 2);
    header[32] = 2; // bytes per frame
    header[34] = 16;
    std::memcpy(header + 36, "data", 4);
    put32(header + 40, 0xFFFFFFFF);
    return out.write(header, sizeof header);
}

void writeLittleEndian(OutputFile& out, const std::int16_t* samples, std::size_t count) {
    constexpr std::size_t pieceSamples = 16384;
    unsigned char bytes[2 * pieceSamples];
    for (std::size_t from = 0; from < count; from += pieceSamples) {
        std::size_t piece = std::min(pieceSamples, count - from);
        for (std::size_t i = 0; i < piece; ++i) {
            auto value = static_cast<std::uint16_t>(samples[from + i]);
            bytes[2 * i] = static_cast<unsigned char>(value);
            bytes[2 * i + 1] = static_cast<unsigned char>(value >> 8);
        }
        if (!out.write(bytes, 2 * piece))
            return;
    }
}

const char* formatName(AudioFormat format) {
    switch (format) {
    case AudioFormat::Flac:
        return "the FLAC file";
    case AudioFormat::Ogg:
        return "the Ogg file";
    case AudioFormat::Wav:
        break;
    }
    return "the WAV file";
}

} // namespace

bool audioFormatOf(const std::filesystem::path& path, AudioFormat& format) {
    std::string extension = path.extension().string();
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension == ".wav")
        format = AudioFormat::Wav;
    else if (extension == ".flac")
        format = AudioFormat::Flac;
    else if (extension == ".ogg" || extension == ".oga")
        format = AudioFormat::Ogg;
    else
        return false;
    return true;
}

namespace {

// The output file as a recording's sink. A regular file is appended to through a writer
// thread in large pieces (util/write_behind.h); a stream is written at once, as before, so
// that a signal or a reader that has gone ends its writes where they are. Everything but an
// append (libsndfile's seeks, reads and header rewrites, the final commit) first waits for
// the pieces in flight.
class FileSink : public RecordingSink {
  public:
    explicit FileSink(std::unique_ptr<OutputFile> out) : out_(std::move(out)) {
        if (!out_->isStream()) {
            behind_ = std::make_unique<WriteBehind>(*out_);
            off_t at = ::lseek(out_->fd(), 0, SEEK_CUR);
            position_ = at >= 0 ? at : 0;
        }
    }
    std::int64_t length() override {
        settle();
        struct stat info {};
        return ::fstat(out_->fd(), &info) == 0 ? info.st_size : -1;
    }
    std::int64_t seek(std::int64_t offset, int whence) override {
        settle();
        std::int64_t at = ::lseek(out_->fd(), offset, whence);
        if (behind_ && at >= 0) {
            position_ = at;
            struct stat info {};
            appending_ = ::fstat(out_->fd(), &info) == 0 && at == info.st_size;
        }
        return at;
    }
    std::int64_t read(void* bytes, std::int64_t count) override {
        settle();
        std::int64_t got = ::read(out_->fd(), bytes, static_cast<std::size_t>(count));
        if (behind_ && got > 0) {
            position_ += got;
            appending_ = false;
        }
        return got;
    }
    std::int64_t write(const void* bytes, std::int64_t count) override {
        if (behind_ && appending_) {
            if (!behind_->write(bytes, static_cast<std::size_t>(count)))
                return 0;
            position_ += count;
            return count;
        }
        settle();
        if (!out_->write(bytes, static_cast<std::size_t>(count)))
            return 0;
        position_ += count;
        return count;
    }
    std::int64_t tell() override {
        if (behind_ && appending_)
            return position_;
        settle();
        return ::lseek(out_->fd(), 0, SEEK_CUR);
    }
    bool seekable() const override { return out_->seekable(); }
    bool abandoned() const override {
        // While pieces are in flight only the writer's own flag is read: its thread may be
        // abandoning the output at this moment. Everything else that abandons it waits first.
        if (behind_ && behind_->failed())
            return true;
        if (behind_ && !behind_->idle())
            return false;
        return out_->abandoned();
    }
    void fail(int error) override {
        settle();
        out_->fail(error);
    }
    bool commit() override {
        settle();
        return out_->commit();
    }
    void discard() override {
        settle();
        out_->discard();
    }
    int patchableFd() const override { return out_->isStream() ? -1 : out_->fd(); }
    OutputFile& out() { return *out_; }

  private:
    // Waits for the pieces in flight; afterwards the descriptor is the caller's again.
    void settle() {
        if (behind_)
            behind_->drain();
    }

    std::unique_ptr<OutputFile> out_;
    std::unique_ptr<WriteBehind> behind_;
    std::int64_t position_ = 0; // where the next byte goes
    bool appending_ = true;     // position_ is the end of the file: writes go behind
};

RecordingSink& sinkOf(void* user) {
    return *static_cast<RecordingSink*>(user);
}

// libsndfile writes through these, so that every byte goes through the sink.
SF_VIRTUAL_IO sinkIo = {
    [](void* user) -> sf_count_t { return sinkOf(user).length(); },
    [](sf_count_t offset, int whence, void* user) -> sf_count_t {
        return sinkOf(user).seek(offset, whence);
    },
    [](void* bytes, sf_count_t count, void* user) -> sf_count_t {
        return sinkOf(user).read(bytes, count);
    },
    [](const void* bytes, sf_count_t count, void* user) -> sf_count_t {
        return sinkOf(user).write(bytes, count);
    },
    [](void* user) -> sf_count_t { return sinkOf(user).tell(); },
};

} // namespace

struct WavRecorder::State {
    std::unique_ptr<RecordingSink> out;
    SNDFILE* file = nullptr;
    audio::SquareSynth synth;
    std::vector<std::int16_t> block = std::vector<std::int16_t>(blockSamples);
    bool streamed = false; // written without libsndfile, for outputs that cannot seek
    AudioFormat format = AudioFormat::Wav;

    // A file's recording is synthesised and encoded on threads of its own, so that the
    // program's run goes on meanwhile: the caller's changes and render requests are orders,
    // carried out in the order given, so the file is byte for byte what carrying each out at
    // once gives. The recording thread carries out the orders and renders levels, a block at
    // a time; the encoding thread makes each block samples (a function of the levels alone)
    // and writes it, in order, and is the only one to touch the file while orders run. The
    // caller touches the synthesis and the file again only once both are done. A stream is
    // rendered at once. Where there are no threads (the WebAssembly build) the synthesis is
    // carried out beside the program where the build has a way (SynthesisBeside), the samples
    // coming back to be written here in order, and otherwise on the program's thread.
    struct Order {
        bool render = false; // render up to samples, or take event
        platform::SpeakerEvent event{};
        std::uint64_t samples = 0;
    };
    // What waits is orders, not samples, so the program may run far ahead of the synthesis
    // (its own work, which comes late in a run where the picture falls silent, then overlaps
    // the synthesis instead of following it); bounded all the same, in render orders (about
    // 23 minutes of sound) and in changes (orders of 40 bytes: 2.6 MB in each of the queue
    // and the batch being carried out).
    static constexpr int rendersAhead = 512;
    static constexpr std::uint64_t changesAhead = std::uint64_t{1} << 16;
    std::uint64_t ordered = 0; // the samples asked for so far
#if !defined(__EMSCRIPTEN__)
    std::thread thread;
    std::mutex lock;
    std::condition_variable changed;
    std::vector<Order> orders, taken;
    int rendersWaiting = 0; // render orders given and not yet carried out
    bool busy = false;      // the thread is carrying out orders it has taken
    bool stopping = false;
    // Between the two stages: the blocks levelBlocks[(firstFull + i) % levelBlocksAhead] for
    // i below full hold levelCounts levels rendered and not yet written (the first of them
    // perhaps being written); the rest are the recording thread's to render into. The storage
    // is made once, when the threads start.
    std::thread encoder;
    std::mutex stageLock;
    std::condition_variable stageChanged;
    std::array<std::vector<float>, levelBlocksAhead> levelBlocks;
    std::array<std::size_t, levelBlocksAhead> levelCounts{};
    std::array<std::size_t, levelBlocksAhead> soundingCounts{}; // the rest are exact zeros
    std::size_t firstFull = 0, full = 0;
    bool encoderStopping = false;
    bool producing = false; // the recording thread is carrying out orders: more may come
    // Set by the encoding thread once the recording has failed: nothing more is rendered.
    std::atomic<bool> failed{false};
    bool twoStages = false;
#else
    std::unique_ptr<SynthesisBeside> beside;
    int rendersWaiting = 0;                    // render orders given beside and not yet written
    std::deque<std::uint64_t> changesAtRender; // the changes given before each of them
    std::uint64_t changesGiven = 0, changesDone = 0;
    // Writes the next block rendered beside; false when none is ready and wait is false.
    bool takeRendered(bool wait);
#endif

    ~State() {
        stopThread();
    }
    void startThread();
    void give(const Order& order);
    // Waits until every order given is carried out and its samples written.
    void drain();
    // Stops the threads; orders and levels not yet carried out or written are dropped.
    void stopThread();
    void carryOut(const Order& order);
    void run();
    // Whether the recording has failed, as the thread carrying out orders may ask.
    bool hasFailed();
#if !defined(__EMSCRIPTEN__)
    // The first stage's renderTo(): levels, handed to the encoding thread a block at a time.
    void renderLevelsTo(std::uint64_t totalSamples);
    // The second stage: makes each block samples and writes it.
    void encode();
#endif

    // Renders and writes samples until the synthesis has rendered totalSamples.
    void renderTo(std::uint64_t totalSamples);
    // Writes count rendered samples; false once the recording has failed (nothing more is
    // written, or need be rendered, for it).
    bool write(const std::int16_t* samples, std::size_t count);
    void discard();
};

#if defined(__EMSCRIPTEN__)
namespace {
SynthesisBesideStarter synthesisBeside = nullptr;
}

void setSynthesisBeside(SynthesisBesideStarter start) {
    synthesisBeside = start;
}

bool WavRecorder::State::takeRendered(bool wait) {
    bool endsRequest = false;
    long count = beside->take(block.data(), wait, endsRequest);
    if (count < 0)
        return false;
    write(block.data(), static_cast<std::size_t>(count));
    if (endsRequest) {
        --rendersWaiting;
        changesDone = changesAtRender.front();
        changesAtRender.pop_front();
    }
    return true;
}
#endif

void WavRecorder::State::startThread() {
#if !defined(__EMSCRIPTEN__)
    orders.reserve(64);
    taken.reserve(64);
    for (std::vector<float>& levels : levelBlocks)
        levels.resize(blockSamples);
    twoStages = true;
    encoder = std::thread([this] { encode(); });
    thread = std::thread([this] { run(); });
#else
    if (synthesisBeside)
        beside = synthesisBeside(blockSamples);
#endif
}

void WavRecorder::State::give(const Order& order) {
    if (order.render)
        ordered = std::max(ordered, order.samples);
#if !defined(__EMSCRIPTEN__)
    if (thread.joinable()) {
        std::unique_lock<std::mutex> hold(lock);
        if (order.render) {
            changed.wait(hold, [&] { return rendersWaiting < rendersAhead; });
        } else if (orders.size() >= changesAhead) {
            changed.notify_all(); // the thread takes the changes waiting, then this one fits
            changed.wait(hold, [&] { return orders.size() < changesAhead; });
        }
        orders.push_back(order);
        if (!order.render)
            return; // taken with the next request to render
        ++rendersWaiting;
        hold.unlock();
        changed.notify_all();
        return;
    }
#else
    if (beside) {
        // What a failed recording would render is never written: it is not asked for.
        if (out->abandoned())
            return;
        if (!order.render) {
            ++changesGiven;
            while (rendersWaiting > 0 && changesGiven - changesDone > changesAhead)
                takeRendered(true);
            beside->apply(order.event);
            return;
        }
        while (rendersWaiting >= rendersAhead)
            takeRendered(true);
        beside->renderTo(order.samples);
        changesAtRender.push_back(changesGiven);
        ++rendersWaiting;
        while (takeRendered(false)) {
        }
        return;
    }
#endif
    carryOut(order);
}

void WavRecorder::State::drain() {
#if !defined(__EMSCRIPTEN__)
    if (!thread.joinable())
        return;
    {
        std::unique_lock<std::mutex> hold(lock);
        changed.notify_all();
        changed.wait(hold, [&] { return orders.empty() && !busy; });
    }
    std::unique_lock<std::mutex> hold(stageLock);
    stageChanged.wait(hold, [&] { return full == 0; });
#else
    while (beside && rendersWaiting > 0)
        takeRendered(true);
#endif
}

void WavRecorder::State::stopThread() {
#if !defined(__EMSCRIPTEN__)
    if (!thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> hold(lock);
        stopping = true;
    }
    {
        std::lock_guard<std::mutex> hold(stageLock);
        encoderStopping = true; // the recording thread, waiting for a block, stops as well
    }
    changed.notify_all();
    stageChanged.notify_all();
    thread.join();
    encoder.join();
#else
    beside.reset();
    rendersWaiting = 0;
    changesAtRender.clear();
#endif
}

void WavRecorder::State::carryOut(const Order& order) {
    if (order.render)
        renderTo(order.samples);
    else if (!hasFailed())
        synth.apply(order.event);
}

bool WavRecorder::State::hasFailed() {
#if !defined(__EMSCRIPTEN__)
    if (twoStages)
        return failed.load(std::memory_order_acquire);
#endif
    return out->abandoned();
}

void WavRecorder::State::run() {
#if !defined(__EMSCRIPTEN__)
    leaveSignalsToProgramThread();
    pthread_setname_np(pthread_self(), "recording");
    std::unique_lock<std::mutex> hold(lock);
    for (;;) {
        changed.wait(hold, [&] { return stopping || !orders.empty(); });
        if (stopping)
            return;
        taken.swap(orders);
        busy = true;
        hold.unlock();
        if (twoStages) {
            std::lock_guard<std::mutex> stage(stageLock);
            producing = true;
        }
        for (const Order& order : taken) {
            carryOut(order);
            if (order.render) {
                {
                    std::lock_guard<std::mutex> done(lock);
                    --rendersWaiting;
                }
                changed.notify_all();
            }
        }
        taken.clear();
        if (twoStages) {
            {
                std::lock_guard<std::mutex> stage(stageLock);
                producing = false;
            }
            stageChanged.notify_all();
        }
        hold.lock();
        busy = false;
        changed.notify_all();
    }
#endif
}

#if !defined(__EMSCRIPTEN__)
void WavRecorder::State::renderLevelsTo(std::uint64_t totalSamples) {
    while (synth.renderedSamples() < totalSamples && !failed.load(std::memory_order_acquire)) {
        auto count = static_cast<std::size_t>(
            std::min<std::uint64_t>(blockSamples, totalSamples - synth.renderedSamples()));
        std::size_t slot = 0;
        {
            std::unique_lock<std::mutex> hold(stageLock);
            stageChanged.wait(hold, [&] { return encoderStopping || full < levelBlocksAhead; });
            if (encoderStopping)
                return;
            slot = (firstFull + full) % levelBlocksAhead;
        }
        std::size_t sounding = synth.renderLevels(levelBlocks[slot].data(), count);
        {
            std::lock_guard<std::mutex> hold(stageLock);
            levelCounts[slot] = count;
            soundingCounts[slot] = sounding;
            if (++full < encodeFrom)
                continue;
        }
        stageChanged.notify_all();
    }
}

void WavRecorder::State::encode() {
    leaveSignalsToProgramThread();
    pthread_setname_np(pthread_self(), "encoding");
    std::unique_lock<std::mutex> hold(stageLock);
    for (;;) {
        stageChanged.wait(hold, [&] {
            return encoderStopping || full >= encodeFrom || (full > 0 && !producing);
        });
        if (encoderStopping)
            return;
        const std::size_t slot = firstFull, count = levelCounts[slot];
        const std::size_t sounding = soundingCounts[slot];
        hold.unlock();
        if (!failed.load(std::memory_order_relaxed)) {
            audio::levelsToSamples(levelBlocks[slot].data(), block.data(), sounding);
            std::fill(block.begin() + static_cast<std::ptrdiff_t>(sounding),
                      block.begin() + static_cast<std::ptrdiff_t>(count), std::int16_t{0});
            if (!write(block.data(), count) || out->abandoned())
                failed.store(true, std::memory_order_release);
        }
        hold.lock();
        firstFull = (firstFull + 1) % levelBlocksAhead;
        --full;
        stageChanged.notify_all();
    }
}
#endif

void WavRecorder::State::renderTo(std::uint64_t totalSamples) {
#if !defined(__EMSCRIPTEN__)
    if (twoStages) {
        renderLevelsTo(totalSamples);
        return;
    }
#endif
    while (synth.renderedSamples() < totalSamples) {
        auto count = static_cast<std::size_t>(
            std::min<std::uint64_t>(blockSamples, totalSamples - synth.renderedSamples()));
        synth.render(block.data(), count);
        if (!write(block.data(), count))
            return;
    }
}

bool WavRecorder::State::write(const std::int16_t* samples, std::size_t count) {
    if (out->abandoned())
        return false;
    if (streamed) {
        writeLittleEndian(static_cast<FileSink&>(*out).out(), samples, count);
        return true;
    }
    errno = 0;
    sf_count_t written = sf_write_short(file, samples, static_cast<sf_count_t>(count));
    if (written != static_cast<sf_count_t>(count))
        out->fail(errno != 0 ? errno : EIO); // a full disk gives its file back at once
    return true;
}

void WavRecorder::State::discard() {
    stopThread();
    if (file)
        sf_close(file);
    file = nullptr;
    out->discard();
}

bool WavRecorder::open(const std::filesystem::path& path, std::string& error) {
    return open(path, AudioFormat::Wav, error);
}

bool WavRecorder::open(const std::filesystem::path& path, AudioFormat format, std::string& error) {
    std::unique_ptr<OutputFile> out;
    try {
        out = std::make_unique<OutputFile>(formatName(format), path);
    } catch (const HostFailure& failure) {
        error = failure.message;
        return false;
    }
    if (!out->seekable()) {
        if (format != AudioFormat::Wav) {
            error = "cannot write " + std::string(formatName(format)) + " " + path.string() +
                    ": it cannot seek (a pipe or a terminal); only WAV streams";
            out->discard();
            return false;
        }
        auto state = std::make_unique<State>();
        state->format = format;
        state->streamed = true;
        writeStreamHeader(*out, state->synth.sampleRateHz()); // a failure abandons it
        state->out = std::make_unique<FileSink>(std::move(out));
        if (state_)
            state_->discard();
        state_ = std::move(state);
        return true;
    }
    return open(std::make_unique<FileSink>(std::move(out)), format, error);
}

bool WavRecorder::open(std::unique_ptr<RecordingSink> sink, AudioFormat format,
                       std::string& error) {
    auto state = std::make_unique<State>();
    state->format = format;
    state->out = std::move(sink);
    SF_INFO info{};
    info.samplerate = state->synth.sampleRateHz();
    info.channels = 1;
    switch (format) {
    case AudioFormat::Wav:
        // RF64 so that hours of music can pass 4 GB; written as a plain WAV while it fits.
        info.format = SF_FORMAT_RF64 | SF_FORMAT_PCM_16;
        break;
    case AudioFormat::Flac:
        info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
        break;
    case AudioFormat::Ogg:
        info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
        break;
    }
    state->file = sf_open_virtual(&sinkIo, SFM_WRITE, &info, state->out.get());
    // A writer that puts its header down at once meets a full disk here: the output is then
    // abandoned with its one warning and the run goes on without it, as with any later write.
    if (!state->file && state->out->abandoned()) {
        if (state_)
            state_->discard();
        state_ = std::move(state);
        return true;
    }
    if (!state->file) {
        error = "cannot write " + std::string(formatName(format)) + ": " + sf_strerror(nullptr);
        state->discard();
        return false;
    }
    if (format == AudioFormat::Wav)
        sf_command(state->file, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
    if (state_)
        state_->discard();
    state_ = std::move(state);
    state_->startThread();
    return true;
}

WavRecorder::WavRecorder() = default;

WavRecorder::~WavRecorder() {
    if (state_)
        state_->discard();
}

void WavRecorder::apply(const platform::SpeakerEvent& event) {
    if (state_)
        state_->give(State::Order{false, event, 0});
}

// The sample count at a machine time, rounded down or up; times beyond the longest run the
// clock can reach (and infinities, NaN) are held at it, so that the conversion never overflows.
static std::uint64_t samplesAt(double seconds, int sampleRateHz, bool roundUp) {
    constexpr double maxSamples = 0x1p62;
    double samples = seconds * sampleRateHz;
    samples = roundUp ? std::ceil(samples) : std::floor(samples);
    if (!(samples > 0))
        return 0;
    return static_cast<std::uint64_t>(std::min(samples, maxSamples));
}

void WavRecorder::advanceTo(double timeSeconds) {
    if (!state_)
        return;
    std::uint64_t now = samplesAt(timeSeconds, state_->synth.sampleRateHz(), false);
    if (now <= lagSamples)
        return;
    std::uint64_t due = now - lagSamples;
    if (state_->streamed || due >= state_->ordered + renderStepSamples)
        state_->give(State::Order{true, {}, due});
}

void WavRecorder::renderToSample(std::uint64_t totalSamples) {
    if (state_)
        state_->give(State::Order{true, {}, totalSamples});
}

double WavRecorder::recordedSeconds(double endSeconds) {
    const int rate = audio::SquareSynth::defaultSampleRateHz;
    return static_cast<double>(samplesAt(endSeconds, rate, true) + tailSamples) / rate;
}

bool WavRecorder::finish(double endSeconds, std::string& error) {
    if (!state_) {
        error = "the WAV file was never opened";
        return false;
    }
    std::unique_ptr<State> state = std::move(state_);
    State& s = *state;
    s.give(
        State::Order{true, {}, samplesAt(endSeconds, s.synth.sampleRateHz(), true) + tailSamples});
    s.drain();
    s.stopThread();

    // sf_close writes the final header.
    errno = 0;
    int closeResult = s.file ? sf_close(s.file) : 0;
    s.file = nullptr;
    if (closeResult != 0)
        s.out->fail(errno != 0 ? errno : EIO);
    if (!s.out->abandoned() && !s.streamed && s.out->patchableFd() >= 0 &&
        s.format == AudioFormat::Wav && !usePlainFormatChunk(s.out->patchableFd()))
        s.out->fail(errno);
    // An abandoned recording has had its one warning; the run's status tells of it.
    return s.out->commit() || s.out->abandoned();
}

} // namespace hostio
