#include "video/video_recorder.h"

#include "audio/square_synth.h"
#include "host/common/wav_recorder.h"
#include "util/host_failure.h"
#include "util/output_file.h"
#include "video/title_card.h"
#include "video/video_canvas.h"
#include "video/video_encoder.h"
#include "video/video_format.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

namespace video {

namespace {

// Samples kept unrendered behind the clock, as the WAV recorder keeps them, so that the sound
// is the WAV's sample for sample.
constexpr std::uint64_t lagSamples = audio::SquareSynth::placedAheadSamples;
constexpr std::size_t blockSamples = 16384;
// Frames waiting for the picture thread at most (each a screen's pixels, 1 MiB at most).
constexpr std::size_t queuedFramesMaximum = 8;
// Times beyond any run the clock can reach are held here, so that no conversion overflows.
constexpr double longestSeconds = 1e9;

double held(double seconds) {
    if (!(seconds > 0))
        return 0;
    return std::min(seconds, longestSeconds);
}

} // namespace

void checkVideoName(const std::filesystem::path& path) {
    if (path == "-")
        throw hostio::HostFailure{"cannot write the video -: a video needs a file it can seek in "
                                  "(not standard output)"};
    Container container{};
    if (!containerOf(path, container))
        throw hostio::HostFailure{"cannot tell the video format of " + path.string() +
                                  " (name it .mp4, .webm or .mkv)"};
    std::string missing = missingEncoders(container);
    if (!missing.empty())
        throw hostio::HostFailure{"cannot write the video " + path.string() + ": " +
                                  codecsOf(container).description + " need " + missing +
                                  ", which this system's libavcodec lacks"};
}

struct VideoRecorder::State {
    struct Frame {
        std::vector<std::uint32_t> rgba;
        int width = 0;
        int height = 0;
        std::int64_t slot = 0;
        bool mustBeSeen = false;
        std::optional<ScreenArea> tile;
    };

    VideoOptions options;
    std::unique_ptr<hostio::OutputFile> out;
    std::unique_ptr<Encoder> encoder;
    VideoCanvas canvas;
    audio::SquareSynth synth;
    std::vector<std::int16_t> block = std::vector<std::int16_t>(blockSamples);
    music::TileTrack tiles;
    const platform::Display* display = nullptr;
    std::optional<double> dirtySince; // the first change not yet in a frame
    double clock = 0;
    double tilesHiddenBefore = -std::numeric_limits<double>::infinity();
    std::optional<Frame> pending; // taken, not yet encoded: a later one may replace it
    std::optional<ScreenArea> lastTile;
    std::int64_t firstSlot = 0; // after the title card
    bool anyFrame = false;
    std::int64_t lastEncodedSlot = -1;
    bool finished = false;

    // The frames are drawn and encoded on a thread of their own, so that the program (and in
    // the window, its tones) never waits for the encoder; a few frames may wait for it.
    std::thread pictureThread;
    std::mutex framesLock;
    std::condition_variable framesChanged;
    std::deque<Frame> queuedFrames;
    bool closingFrames = false;

    explicit State(const VideoOptions& wanted)
        : options(wanted), canvas(frameWidth(wanted.scale), frameHeight(wanted.scale)) {}
    ~State() { stopPictures(); }

    void encodePictures();
    // Lets the picture thread encode every frame queued, then ends it.
    void stopPictures();

    std::int64_t slotOf(double seconds) const {
        return firstSlot +
               static_cast<std::int64_t>(std::floor(held(seconds) * options.framesPerSecond));
    }
    std::optional<ScreenArea> tileAt(double seconds) const;
    void take(std::int64_t slot, bool mustBeSeen);
    // Hands the pending frame to the picture thread (waiting while it is behind).
    void encodePending();
    void renderSoundTo(std::uint64_t totalSamples);
};

std::optional<ScreenArea> VideoRecorder::State::tileAt(double seconds) const {
    if (!options.tileFrame)
        return std::nullopt;
    const music::PlayedTile* played = tiles.tileAt(seconds);
    // A key wait or the exit after a tile began ends the playing: no frame is drawn then.
    if (!played || played->startSeconds < tilesHiddenBefore)
        return std::nullopt;
    return ScreenArea{played->tile.x, played->tile.y, played->tile.width, played->tile.height};
}

void VideoRecorder::State::encodePending() {
    if (!pending)
        return;
    anyFrame = true;
    lastEncodedSlot = pending->slot;
    {
        std::unique_lock<std::mutex> hold(framesLock);
        framesChanged.wait(hold, [&] { return queuedFrames.size() < queuedFramesMaximum; });
        queuedFrames.push_back(std::move(*pending));
    }
    framesChanged.notify_all();
    pending.reset();
}

void VideoRecorder::State::encodePictures() {
    for (;;) {
        Frame frame;
        {
            std::unique_lock<std::mutex> hold(framesLock);
            framesChanged.wait(hold, [&] { return !queuedFrames.empty() || closingFrames; });
            if (queuedFrames.empty())
                return;
            frame = std::move(queuedFrames.front());
            queuedFrames.pop_front();
        }
        framesChanged.notify_all();
        if (encoder->failed())
            continue; // the video is abandoned: the frames are only let go
        PixelRect changed = canvas.draw(frame.rgba, frame.width, frame.height, frame.tile);
        encoder->writeFrame(canvas.pixels(), changed, frame.slot);
    }
}

void VideoRecorder::State::stopPictures() {
    if (!pictureThread.joinable())
        return;
    {
        std::lock_guard<std::mutex> hold(framesLock);
        closingFrames = true;
    }
    framesChanged.notify_all();
    pictureThread.join();
}

void VideoRecorder::State::take(std::int64_t slot, bool mustBeSeen) {
    if (!display || encoder->failed())
        return;
    if (!anyFrame && !pending)
        slot = firstSlot; // the video shows a screen from its first frame
    std::vector<std::uint32_t> buffer;
    if (pending) {
        if (pending->slot < slot) {
            encodePending();
        } else if (pending->mustBeSeen && pending->slot == slot) {
            encodePending();
            slot += 1; // its own slot, one late
        } else {
            slot = pending->slot; // a later screen of the same slot replaces it
            buffer = std::move(pending->rgba);
            pending.reset();
        }
    }
    Frame frame;
    frame.rgba = std::move(buffer);
    display->render(frame.rgba, frame.width, frame.height);
    frame.slot = slot;
    frame.mustBeSeen = mustBeSeen;
    frame.tile = tileAt(clock);
    lastTile = frame.tile;
    pending = std::move(frame);
    dirtySince.reset();
}

void VideoRecorder::State::renderSoundTo(std::uint64_t totalSamples) {
    while (synth.renderedSamples() < totalSamples && !encoder->failed()) {
        auto count = static_cast<std::size_t>(
            std::min<std::uint64_t>(blockSamples, totalSamples - synth.renderedSamples()));
        synth.render(block.data(), count);
        encoder->writeSamples(block.data(), count);
    }
}

VideoRecorder::VideoRecorder(const VideoOptions& options) {
    if (!options.path)
        throw hostio::HostFailure{"no video file named"};
    checkVideoName(*options.path);
    Container container{};
    containerOf(*options.path, container);
    auto state = std::make_unique<State>(options);
    state->out = std::make_unique<hostio::OutputFile>("the video", *options.path);
    if (!state->out->seekable() || state->out->isStream()) {
        state->out->discard();
        throw hostio::HostFailure{"cannot write the video " + options.path->string() +
                                  ": a video needs a file it can seek in (not a pipe, a "
                                  "terminal or a device)"};
    }
    EncoderSettings settings;
    settings.container = container;
    settings.width = frameWidth(options.scale);
    settings.height = frameHeight(options.scale);
    settings.framesPerSecond = options.framesPerSecond;
    settings.sampleRateHz = state->synth.sampleRateHz();
    state->encoder = std::make_unique<Encoder>(*state->out, settings);
    if (options.titleCard) {
        TitlePicture card = titleCard(options.pictureName);
        PixelRect changed = state->canvas.draw(card.rgba, card.width, card.height, std::nullopt);
        state->encoder->writeFrame(state->canvas.pixels(), changed, 0);
        state->firstSlot = static_cast<std::int64_t>(titleCardSeconds) * options.framesPerSecond;
        std::vector<std::int16_t> silence(
            static_cast<std::size_t>(titleCardSeconds) * settings.sampleRateHz, 0);
        state->encoder->writeSamples(silence.data(), silence.size());
    }
    State* started = state.get();
    started->pictureThread = std::thread([started] { started->encodePictures(); });
    state_ = std::move(state);
}

VideoRecorder::~VideoRecorder() = default; // the output, never committed, removes its file

void VideoRecorder::screenChanged(const platform::Display& screen, double nowSeconds,
                                  platform::FrameUrgency urgency) {
    State& s = *state_;
    s.display = &screen;
    if (urgency == platform::FrameUrgency::MustBeSeen) {
        s.take(s.slotOf(nowSeconds), true);
        return;
    }
    if (!s.dirtySince)
        s.dirtySince = nowSeconds;
}

void VideoRecorder::screenShown(const platform::Display& screen, double nowSeconds) {
    State& s = *state_;
    s.display = &screen;
    s.tilesHiddenBefore = nowSeconds;
    s.take(s.slotOf(nowSeconds), true);
}

void VideoRecorder::speakerEvent(const platform::SpeakerEvent& event) {
    state_->synth.apply(event);
    state_->tiles.speakerEvent(event);
}

void VideoRecorder::toneRequested(double timeSeconds, int frequencyHz, float durationTicks,
                                  int errorNumber) {
    state_->tiles.toneRequested(timeSeconds, frequencyHz, durationTicks, errorNumber);
}

void VideoRecorder::tileBegins(double nowSeconds, const platform::TileInfo& tile) {
    state_->tiles.tileBegins(nowSeconds, tile);
}

void VideoRecorder::advanceTo(double nowSeconds) {
    State& s = *state_;
    if (!(nowSeconds > s.clock))
        return;
    const auto now =
        static_cast<std::uint64_t>(std::floor(held(nowSeconds) * s.synth.sampleRateHz()));
    if (now > lagSamples)
        s.renderSoundTo(now - lagSamples);
    // The screen as it stands when the clock leaves the slot of its change is that slot's.
    if (s.dirtySince && s.slotOf(nowSeconds) > s.slotOf(*s.dirtySince))
        s.take(s.slotOf(*s.dirtySince), false);
    s.clock = nowSeconds;
    // The tile frame moves when the next tile's tone begins.
    if (s.options.tileFrame && !s.dirtySince && s.display) {
        std::optional<ScreenArea> tile = s.tileAt(nowSeconds);
        if (tile != s.lastTile) {
            const music::PlayedTile* played = s.tiles.tileAt(nowSeconds);
            s.dirtySince = played && tile ? played->startSeconds : nowSeconds;
        }
    }
}

bool VideoRecorder::finish(double endSeconds) {
    State& s = *state_;
    if (s.finished)
        return false;
    s.finished = true;
    const double recorded = hostio::WavRecorder::recordedSeconds(endSeconds);
    s.renderSoundTo(static_cast<std::uint64_t>(std::llround(recorded * s.synth.sampleRateHz())));
    // The video lasts exactly as long as the sound, and its last frame ends by then in every
    // container (some keep no length for it): the last screen starts a whole frame before the
    // end, and one that would only be shown at the end (the start mode restored at the exit,
    // one frame after the exit's own) is left out.
    const double endVideo =
        static_cast<double>(s.firstSlot) / s.options.framesPerSecond + held(recorded);
    const auto lastSlot = std::max<std::int64_t>(
        s.firstSlot,
        static_cast<std::int64_t>(std::floor(endVideo * s.options.framesPerSecond)) - 1);
    if (s.dirtySince && !(s.pending && s.slotOf(*s.dirtySince) >= lastSlot))
        s.take(s.slotOf(*s.dirtySince), false);
    if (s.pending && s.pending->slot > lastSlot) {
        if (s.anyFrame && lastSlot <= s.lastEncodedSlot)
            s.pending.reset();
        else
            s.pending->slot = lastSlot;
    }
    s.encodePending();
    s.stopPictures();
    if (!s.encoder->finish(endVideo))
        return false;
    return s.out->commit();
}

std::int64_t VideoRecorder::framesEncoded() const {
    return state_->encoder->framesWritten();
}

} // namespace video
