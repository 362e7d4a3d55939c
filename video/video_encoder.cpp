/*
 * Encodes pictures and mono sound into one container and sends the bytes to the caller's output
 * file. start() opens the container and both encoders and writes the header; then writeFrame()
 * converts the changed pixels and encodes on the caller's thread, while writeSamples() fills a
 * bounded queue that the sound's thread empties. Both paths end in send() and drain(), where
 * packets meet at the muxer under muxLock. A failure sets a flag that both sides check before
 * going on. finish() comes after the last picture and sample: it joins the sound's thread, flushes
 * the picture encoder and writes the trailer.
 */
#include "video/video_encoder.h"

#include "util/host_failure.h"
#include "util/output_file.h"

#include "video/libav_library.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace video {

// The smallest rectangle around both, including pixels that neither covers. An empty one adds
// nothing, so its position cannot stretch the result.
PixelRect unite(const PixelRect& a, const PixelRect& b) {
    if (a.empty())
        return b;
    if (b.empty())
        return a;
    int left = std::min(a.x, b.x);
    int top = std::min(a.y, b.y);
    int right = std::max(a.x + a.width, b.x + b.width);
    int bottom = std::max(a.y + a.height, b.y + b.height);
    return {left, top, right - left, bottom - top};
}

namespace {

constexpr int ioBufferBytes = 1 << 16;
// Samples of a frame for codecs that take frames of any length (FLAC).
constexpr int variableFrameSamples = 4096;

std::string avError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    libav().av_strerror(code, text, sizeof text);
    return text;
}

// BT.709 with the limited range of video, in fixed point (16 fractional bits); the colour
// planes from the sum of each 2x2 block, so their coefficients carry the division by 4.
void rgbaToYuv420(const std::uint32_t* rgba, int width, const PixelRect& area, AVFrame& frame) {
    // The 32768 is half a unit, to round to nearest. Black gives 16; white gives 16 * 65536 +
    // 56284 * 255 + 32768 = 15433764, which shifted is 235.
    for (int y = area.y; y < area.y + area.height; ++y) {
        const std::uint32_t* row = rgba + static_cast<std::size_t>(y) * width;
        uint8_t* luma = frame.data[0] + static_cast<std::ptrdiff_t>(y) * frame.linesize[0];
        for (int x = area.x; x < area.x + area.width; ++x) {
            std::uint32_t p = row[x];
            int r = p & 0xFF, g = p >> 8 & 0xFF, b = p >> 16 & 0xFF;
            luma[x] =
                static_cast<uint8_t>((16 * 65536 + 11966 * r + 40254 * g + 4064 * b + 32768) >> 16);
        }
    }
    // Each step reads a second row and column, so the area must start on even coordinates and have
    // even sides. The weights of each colour plane add up to zero, so any grey gives 128; four
    // pure blue pixels sum to b = 1020 and give cb 240.
    for (int y = area.y; y < area.y + area.height; y += 2) {
        const std::uint32_t* top = rgba + static_cast<std::size_t>(y) * width;
        const std::uint32_t* bottom = top + width;
        uint8_t* cb = frame.data[1] + static_cast<std::ptrdiff_t>(y / 2) * frame.linesize[1];
        uint8_t* cr = frame.data[2] + static_cast<std::ptrdiff_t>(y / 2) * frame.linesize[2];
        for (int x = area.x; x < area.x + area.width; x += 2) {
            int r = 0, g = 0, b = 0;
            for (std::uint32_t p : {top[x], top[x + 1], bottom[x], bottom[x + 1]}) {
                r += p & 0xFF;
                g += p >> 8 & 0xFF;
                b += p >> 16 & 0xFF;
            }
            cb[x / 2] =
                static_cast<uint8_t>((128 * 65536 - 1649 * r - 5547 * g + 7196 * b + 32768) >> 16);
            cr[x / 2] =
                static_cast<uint8_t>((128 * 65536 + 7196 * r - 6537 * g - 659 * b + 32768) >> 16);
        }
    }
}

void rgbaToBgr0(const std::uint32_t* rgba, int width, const PixelRect& area, AVFrame& frame) {
    // Pixels hold red in the lowest byte and this format wants blue first, so red and blue swap
    // places; the fourth byte, alpha in the source, is written as 0.
    for (int y = area.y; y < area.y + area.height; ++y) {
        const std::uint32_t* row = rgba + static_cast<std::size_t>(y) * width;
        uint8_t* out = frame.data[0] + static_cast<std::ptrdiff_t>(y) * frame.linesize[0];
        for (int x = area.x; x < area.x + area.width; ++x) {
            std::uint32_t p = row[x];
            out[4 * x] = static_cast<uint8_t>(p >> 16);
            out[4 * x + 1] = static_cast<uint8_t>(p >> 8);
            out[4 * x + 2] = static_cast<uint8_t>(p);
            out[4 * x + 3] = 0;
        }
    }
}

} // namespace

// Samples queued for the sound's encoder at most: the program renders far faster than the
// encoders run, so it waits for them instead of keeping the whole piece in memory.
constexpr std::size_t queuedSamplesMaximum = 2 * 48000;

// The picture is encoded on the caller's thread (the video encoder has its own threads), the
// sound on a thread of its own, so that the two encoders run side by side; the muxer and the
// output file are used under one lock.
struct Encoder::State {
    // Not owned. The sound's thread may write to it until that thread is joined, so it must
    // outlive the encoder.
    hostio::OutputFile* out = nullptr;
    EncoderSettings settings;
    AVFormatContext* format = nullptr;
    AVIOContext* io = nullptr;
    AVCodecContext* videoCodec = nullptr;
    AVCodecContext* audioCodec = nullptr;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    AVFrame* picture = nullptr;
    AVFrame* sound = nullptr;
    AVPacket* videoPacket = nullptr;
    AVPacket* audioPacket = nullptr;
    // Set from either thread and read without a lock; it never goes back to false.
    std::atomic<bool> failed = false;
    bool finished = false;
    bool firstPicture = true;
    std::int64_t lastFrame = -1;
    double endSeconds = 0; // once finishing: when the last picture ends
    std::int64_t frames = 0;
    // Also the pts of the next sound frame, because the sound's time base is one sample: frames of
    // 1024 samples get 0, 1024, 2048.
    std::int64_t samplesSent = 0;
    int audioFrameSamples = 0;
    bool shortLastFrame = false;

    std::mutex muxLock; // the muxer, the output file, the failure
    std::mutex queueLock;
    std::condition_variable queueChanged;
    std::vector<std::int16_t> queued; // samples for the sound's thread
    bool closing = false;             // no more samples come
    std::thread soundThread;

    ~State();
    void start(hostio::OutputFile& output, const EncoderSettings& wanted);
    AVCodecContext* openCodec(const char* name, bool forVideo);
    // The encoding stops: the output is abandoned (with its one warning, when a write had not
    // failed already). Under muxLock.
    void failLocked();
    void fail();
    void drain(AVCodecContext* codec, AVStream* stream, AVPacket* packet);
    void send(AVCodecContext* codec, AVStream* stream, AVPacket* packet, AVFrame* frame);
    void sendSamples(const std::int16_t* samples, int count);
    // The sound's thread: encodes the queued samples until closing, then the rest.
    void encodeSound();
    void stopSound();
};

Encoder::State::~State() {
    // The thread must be gone first, since it uses the encoders, the muxer and the output. The
    // free functions below accept the null pointers left when start() stopped early.
    stopSound();
    libav().av_packet_free(&videoPacket);
    libav().av_packet_free(&audioPacket);
    libav().av_frame_free(&picture);
    libav().av_frame_free(&sound);
    libav().avcodec_free_context(&videoCodec);
    libav().avcodec_free_context(&audioCodec);
    if (format)
        libav().avformat_free_context(format);
    // Freeing the context does not free its buffer, and libavformat may have replaced the one
    // given at the start, so the pointer is taken from io.
    if (io) {
        libav().av_freep(&io->buffer);
        libav().avio_context_free(&io);
    }
}

void Encoder::State::failLocked() {
    // Exchanging the flag lets only the first failure reach out->fail(); writeBytes() sets the
    // flag itself when the output has already refused a write.
    if (failed.exchange(true))
        return;
    out->fail(EIO); // its one warning, unless the output had failed already
}

void Encoder::State::fail() {
    std::lock_guard<std::mutex> hold(muxLock);
    failLocked();
}

namespace {

Encoder::State& stateOf(void* opaque) {
    return *static_cast<Encoder::State*>(opaque);
}

// libavformat writes through these (under muxLock, or before and after the sound's thread),
// so that every byte goes through the output file and a failed write abandons it with its
// one warning.
int writeBytes(void* opaque, uint8_t* bytes, int size) {
    Encoder::State& s = stateOf(opaque);
    // During drain() muxLock is already held when the muxer calls this, so fail() would deadlock
    // here; the flag is set directly instead.
    if (!s.out->write(bytes, static_cast<std::size_t>(size))) {
        s.failed = true;
        return AVERROR(EIO);
    }
    return size;
}

int64_t seekBytes(void* opaque, int64_t offset, int whence) {
    hostio::OutputFile& out = *stateOf(opaque).out;
    if (out.abandoned())
        return AVERROR(EIO);
    if (whence & AVSEEK_SIZE) {
        struct stat info {};
        return ::fstat(out.fd(), &info) == 0 ? info.st_size : AVERROR(errno);
    }
    off_t at = ::lseek(out.fd(), offset, whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : at;
}

} // namespace

AVCodecContext* Encoder::State::openCodec(const char* name, bool forVideo) {
    const AVCodec* codec = libav().avcodec_find_encoder_by_name(name);
    if (!codec)
        throw hostio::HostFailure{"cannot write the video " + out->path().string() +
                                  ": this system's libavcodec has no encoder " + name};
    AVCodecContext* context = libav().avcodec_alloc_context3(codec);
    if (!context)
        throw hostio::HostFailure{"cannot write the video: out of memory"};
    AVDictionary* options = nullptr;
    if (forVideo) {
        context->width = settings.width;
        context->height = settings.height;
        // One tick is one frame, so a picture's pts is simply its frame number.
        context->time_base = AVRational{1, settings.framesPerSecond};
        context->framerate = AVRational{settings.framesPerSecond, 1};
        context->sample_aspect_ratio = AVRational{1, 1};
        context->color_range = AVCOL_RANGE_MPEG;
        context->colorspace = AVCOL_SPC_BT709;
        context->color_primaries = AVCOL_PRI_BT709;
        context->color_trc = AVCOL_TRC_IEC61966_2_1;
        context->pix_fmt = AV_PIX_FMT_YUV420P;
        context->gop_size = 10 * settings.framesPerSecond;
        switch (settings.container) {
        case Container::Mp4:
            context->color_trc = AVCOL_TRC_BT709;
            // The fastest preset: most frames change a tile of a still picture.
            libav().av_dict_set(&options, "preset", "ultrafast", 0);
            context->thread_count = 8;
            libav().av_dict_set(&options, "crf", "18", 0);
            libav().av_dict_set(&options, "profile", "high", 0);
            break;
        case Container::Webm:
            context->color_trc = AVCOL_TRC_BT709;
            libav().av_dict_set(&options, "deadline", "realtime", 0);
            libav().av_dict_set(&options, "cpu-used", "8", 0);
            libav().av_dict_set(&options, "row-mt", "1", 0);
            libav().av_dict_set(&options, "crf", "20", 0);
            context->bit_rate = 0;
            context->thread_count = 8;
            break;
        case Container::Mkv:
            // Every pixel as it was: RGB, each frame on its own.
            context->pix_fmt = AV_PIX_FMT_BGR0;
            context->colorspace = AVCOL_SPC_RGB;
            context->color_range = AVCOL_RANGE_JPEG;
            context->gop_size = 1;
            libav().av_dict_set(&options, "level", "3", 0);
            libav().av_dict_set(&options, "slicecrc", "1", 0);
            context->thread_count = 0;
            break;
        }
    } else {
        context->sample_rate = settings.sampleRateHz;
        context->time_base = AVRational{1, settings.sampleRateHz};
        libav().av_channel_layout_default(&context->ch_layout, 1);
        // 16-bit samples where the codec takes them, else float.
        context->sample_fmt = AV_SAMPLE_FMT_NONE;
        // The first float format is held until S16 appears: FLTP then S16 ends with S16, S16 then
        // FLT keeps S16, and a list with neither leaves NONE.
        for (const AVSampleFormat* f = codec->sample_fmts; f && *f != AV_SAMPLE_FMT_NONE; ++f)
            if (*f == AV_SAMPLE_FMT_S16 || (context->sample_fmt == AV_SAMPLE_FMT_NONE &&
                                            (*f == AV_SAMPLE_FMT_FLT || *f == AV_SAMPLE_FMT_FLTP)))
                context->sample_fmt = *f;
        if (settings.container != Container::Mkv)
            context->bit_rate = 128000;
        if (settings.container == Container::Mp4)
            libav().av_dict_set(&options, "aac_coder", "fast", 0);
    }
    // Must be set before the codec is opened, as the encoder prepares its headers then.
    if (format->oformat->flags & AVFMT_GLOBALHEADER)
        context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int result = libav().avcodec_open2(context, codec, &options);
    libav().av_dict_free(&options);
    if (result < 0) {
        // No member holds the context yet, so the destructor could not free it.
        libav().avcodec_free_context(&context);
        throw hostio::HostFailure{"cannot write the video " + out->path().string() +
                                  ": the encoder " + name + " refuses it: " + avError(result)};
    }
    return context;
}

void Encoder::State::start(hostio::OutputFile& output, const EncoderSettings& wanted) {
    // Failures are told by pelundo3 in its own one line; the libraries say nothing.
    libav().av_log_set_level(AV_LOG_QUIET);
    out = &output;
    settings = wanted;
    const ContainerCodecs& codecs = codecsOf(settings.container);
    if (libav().avformat_alloc_output_context2(&format, nullptr, codecs.muxer, nullptr) < 0 ||
        !format)
        throw hostio::HostFailure{"cannot write the video " + out->path().string() +
                                  ": this system's libavformat has no container " + codecs.muxer};
    // Opened after the container, whose flags openCodec() reads, and before the streams copy their
    // parameters from the opened encoders.
    videoCodec = openCodec(codecs.videoEncoder, true);
    audioCodec = openCodec(codecs.audioEncoder, false);
    videoStream = libav().avformat_new_stream(format, nullptr);
    audioStream = libav().avformat_new_stream(format, nullptr);
    picture = libav().av_frame_alloc();
    sound = libav().av_frame_alloc();
    videoPacket = libav().av_packet_alloc();
    audioPacket = libav().av_packet_alloc();
    auto* buffer = static_cast<unsigned char*>(libav().av_malloc(ioBufferBytes));
    // The callbacks get this State as their opaque pointer, so it must not move; Encoder keeps it
    // on the heap.
    if (buffer)
        io = libav().avio_alloc_context(buffer, ioBufferBytes, 1, this, nullptr, writeBytes,
                                        seekBytes);
    if (!videoStream || !audioStream || !picture || !sound || !videoPacket || !audioPacket || !io) {
        // Until io exists the buffer has no owner; afterwards the destructor frees it through io.
        if (!io)
            libav().av_free(buffer);
        throw hostio::HostFailure{"cannot write the video: out of memory"};
    }
    io->seekable = AVIO_SEEKABLE_NORMAL;
    format->pb = io;
    // Keeps libavformat from closing io, which belongs to this State.
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    libav().avcodec_parameters_from_context(videoStream->codecpar, videoCodec);
    // A wish only: writing the header may choose another time base, which is why drain() rescales
    // to the stream's.
    videoStream->time_base = videoCodec->time_base;
    videoStream->avg_frame_rate = videoCodec->framerate;
    videoStream->sample_aspect_ratio = videoCodec->sample_aspect_ratio;
    libav().avcodec_parameters_from_context(audioStream->codecpar, audioCodec);
    audioStream->time_base = audioCodec->time_base;

    picture->format = videoCodec->pix_fmt;
    picture->width = settings.width;
    picture->height = settings.height;
    if (int result = libav().av_frame_get_buffer(picture, 0); result < 0)
        throw hostio::HostFailure{"cannot write the video: " + avError(result)};
    audioFrameSamples = audioCodec->frame_size > 0 ? audioCodec->frame_size : variableFrameSamples;
    shortLastFrame = (audioCodec->codec->capabilities &
                      (AV_CODEC_CAP_SMALL_LAST_FRAME | AV_CODEC_CAP_VARIABLE_FRAME_SIZE)) != 0;

    AVDictionary* options = nullptr;
    if (settings.container == Container::Mkv || settings.container == Container::Webm)
        libav().av_dict_set(&options, "reserve_index_space", "0", 0);
    int result = libav().avformat_write_header(format, &options);
    libav().av_dict_free(&options);
    if (result < 0) {
        if (out->abandoned())
            throw hostio::HostFailure{"cannot write the video " + out->path().string()};
        throw hostio::HostFailure{"cannot write the video " + out->path().string() + ": " +
                                  avError(result)};
    }
    // Started last: everything the thread uses is ready by now, and the header could be written
    // without the lock.
    soundThread = std::thread([this] { encodeSound(); });
}

void Encoder::State::drain(AVCodecContext* codec, AVStream* stream, AVPacket* packet) {
    while (!failed) {
        int result = libav().avcodec_receive_packet(codec, packet);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return;
        if (result < 0)
            return fail();
        // Kept before rescaling, while a picture's pts is still a frame number comparable with
        // lastFrame.
        const std::int64_t frame = packet->pts;
        libav().av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
        if (codec == videoCodec) {
            packet->duration = libav().av_rescale_q(1, codec->time_base, stream->time_base);
            // The last picture lasts to the end of the sound.
            if (frame == lastFrame && endSeconds > 0) {
                // With 60 frames per second, frame 119 and an end at 2.01 s, the picture lasts
                // 0.0267 s, or 27 ticks of 1/1000 s instead of the usual 17. The max keeps at
                // least one tick.
                const double seconds =
                    endSeconds - static_cast<double>(frame) / settings.framesPerSecond;
                packet->duration =
                    std::max<std::int64_t>(1, std::llround(seconds / av_q2d(stream->time_base)));
            }
        }
        packet->stream_index = stream->index;
        std::lock_guard<std::mutex> hold(muxLock);
        // The muxer takes over the packet's data and leaves the packet blank, so the next round
        // can receive into it without an unref.
        result = libav().av_interleaved_write_frame(format, packet);
        if (result < 0 || out->abandoned())
            failLocked();
    }
}

void Encoder::State::send(AVCodecContext* codec, AVStream* stream, AVPacket* packet,
                          AVFrame* frame) {
    if (failed)
        return;
    // A null frame starts the flush, after which the encoder takes no more. Draining after every
    // send leaves room for the next frame.
    if (libav().avcodec_send_frame(codec, frame) < 0)
        return fail();
    drain(codec, stream, packet);
}

void Encoder::State::sendSamples(const std::int16_t* samples, int count) {
    // These fields are set for each frame because the unref at the end clears them.
    sound->format = audioCodec->sample_fmt;
    sound->sample_rate = audioCodec->sample_rate;
    libav().av_channel_layout_copy(&sound->ch_layout, &audioCodec->ch_layout);
    sound->nb_samples = count;
    if (libav().av_frame_get_buffer(sound, 0) < 0)
        return fail();
    if (audioCodec->sample_fmt == AV_SAMPLE_FMT_S16) {
        std::copy(samples, samples + count, reinterpret_cast<std::int16_t*>(sound->data[0]));
    } else { // float, packed or planar: one channel is the same layout
        auto* to = reinterpret_cast<float*>(sound->data[0]);
        for (int i = 0; i < count; ++i)
            to[i] = static_cast<float>(samples[i]) / 32768.0f;
    }
    sound->pts = samplesSent;
    samplesSent += count;
    send(audioCodec, audioStream, audioPacket, sound);
    // Gives up this frame's buffer; the encoder holds its own reference if it still needs the
    // samples.
    libav().av_frame_unref(sound);
}

void Encoder::State::encodeSound() {
    std::vector<std::int16_t> samples;
    std::vector<std::int16_t> taken;
    const auto frame = static_cast<std::size_t>(audioFrameSamples);
    bool last = false;
    while (!last) {
        {
            std::unique_lock<std::mutex> hold(queueLock);
            queueChanged.wait(hold, [&] { return !queued.empty() || closing; });
            // The swap empties the queue at once, so the lock is not held during encoding. closing
            // is read under the same lock, so when last is true these are the final samples.
            taken.swap(queued);
            last = closing;
        }
        queueChanged.notify_all();
        samples.insert(samples.end(), taken.begin(), taken.end());
        taken.clear();
        std::size_t used = 0;
        // With frames of 1024, 2500 samples give two frames and leave 452 for the next round.
        // After a failure nothing is encoded, but the queue is still emptied, so a waiting writer
        // wakes and sees the failure.
        while (samples.size() - used >= frame && !failed) {
            sendSamples(samples.data() + used, audioFrameSamples);
            used += frame;
        }
        samples.erase(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(used));
    }
    // What is left is less than a frame; silence fills it up unless the codec takes a short one.
    if (!failed && !samples.empty()) {
        if (!shortLastFrame)
            samples.resize(frame, 0);
        sendSamples(samples.data(), static_cast<int>(samples.size()));
    }
    send(audioCodec, audioStream, audioPacket, nullptr);
}

void Encoder::State::stopSound() {
    // Lets finish() and the destructor both call this, and covers a thread that never started.
    if (!soundThread.joinable())
        return;
    {
        std::lock_guard<std::mutex> hold(queueLock);
        // Set under the lock, otherwise the thread could miss the wake-up between its test and its
        // sleep.
        closing = true;
    }
    queueChanged.notify_all();
    soundThread.join();
}

Encoder::Encoder(hostio::OutputFile& out, const EncoderSettings& settings)
    : state_(std::make_unique<State>()) {
    // state_ already owns the State here, so a throw from start() still runs its destructor.
    state_->start(out, settings);
}

// Defined here, where State is a complete type, as unique_ptr needs. Without finish(), sound
// already queued is still encoded, but no trailer is written.
Encoder::~Encoder() = default;

bool Encoder::failed() const {
    return state_->failed;
}

std::int64_t Encoder::framesWritten() const {
    return state_->frames;
}

void Encoder::writeFrame(const std::uint32_t* rgba, const PixelRect& changed, std::int64_t frame) {
    State& s = *state_;
    // Numbers may skip but must rise. A frame at or before the last is dropped together with its
    // changes, so the next one's rectangle has to include them.
    if (s.failed || s.finished || frame <= s.lastFrame)
        return;
    // The encoder may still hold this buffer. The copy made in that case keeps the old pixels, on
    // which the partial update below depends.
    if (libav().av_frame_make_writable(s.picture) < 0)
        return s.fail();
    // The first picture is converted whole, whatever changed says, because the buffer holds no
    // earlier picture yet.
    PixelRect area{0, 0, s.settings.width, s.settings.height};
    if (!s.firstPicture) {
        // Clipped to the picture, and to whole 2x2 blocks of the subsampled colour.
        int left = std::clamp(changed.x, 0, s.settings.width) & ~1;
        int top = std::clamp(changed.y, 0, s.settings.height) & ~1;
        int right = std::clamp(changed.x + changed.width, 0, s.settings.width);
        int bottom = std::clamp(changed.y + changed.height, 0, s.settings.height);
        // The far edges round up: a change at x 101 of width 4 spans 101 to 105 and becomes 100 to
        // 106.
        right = std::min(right + (right & 1), s.settings.width);
        bottom = std::min(bottom + (bottom & 1), s.settings.height);
        area = changed.empty() ? PixelRect{} : PixelRect{left, top, right - left, bottom - top};
    }
    if (!area.empty()) {
        if (s.videoCodec->pix_fmt == AV_PIX_FMT_BGR0)
            rgbaToBgr0(rgba, s.settings.width, area, *s.picture);
        else
            rgbaToYuv420(rgba, s.settings.width, area, *s.picture);
    }
    s.firstPicture = false;
    s.picture->pts = frame;
    s.lastFrame = frame;
    ++s.frames;
    s.send(s.videoCodec, s.videoStream, s.videoPacket, s.picture);
}

void Encoder::writeSamples(const std::int16_t* samples, std::size_t count) {
    State& s = *state_;
    while (count > 0 && !s.failed && !s.finished) {
        std::unique_lock<std::mutex> hold(s.queueLock);
        // Blocks while the queue is full. With 90000 samples queued, a call with 10000 adds 6000,
        // waits for the thread to take them, then adds the other 4000.
        s.queueChanged.wait(hold,
                            [&] { return s.queued.size() < queuedSamplesMaximum || s.failed; });
        // After a failure with a full queue this is 0, and the loop ends at its test.
        std::size_t taken =
            std::min(count, queuedSamplesMaximum - std::min(queuedSamplesMaximum, s.queued.size()));
        s.queued.insert(s.queued.end(), samples, samples + taken);
        hold.unlock();
        s.queueChanged.notify_all();
        samples += taken;
        count -= taken;
    }
}

bool Encoder::finish(double endSeconds) {
    State& s = *state_;
    if (s.finished)
        return false;
    // Every sample given is encoded (the last frame padded only where the codec needs it).
    s.stopSound();
    s.finished = true;
    // The last picture again in the last whole frame before the end, lasting exactly to the
    // end where the container keeps a frame's length, else to the end of its frame.
    const auto lastWhole =
        static_cast<std::int64_t>(std::floor(endSeconds * s.settings.framesPerSecond) - 1);
    // At 60 frames per second an end at 2.01 s gives floor(120.6) - 1 = 119. If picture 119 was
    // already sent, or no picture was, nothing is repeated.
    if (!s.failed && s.lastFrame >= 0 && lastWhole > s.lastFrame) {
        s.picture->pts = lastWhole;
        s.lastFrame = lastWhole;
        ++s.frames;
    } else {
        s.picture->pts = AV_NOPTS_VALUE;
    }
    // Set before sending, because drain() needs it when the last picture's packet comes out, which
    // may not be before the flush.
    s.endSeconds = endSeconds;
    if (s.picture->pts != AV_NOPTS_VALUE)
        s.send(s.videoCodec, s.videoStream, s.videoPacket, s.picture);
    s.send(s.videoCodec, s.videoStream, s.videoPacket, nullptr);
    if (!s.failed) {
        // The sound's thread is joined and both encoders are flushed, so no packet can follow the
        // trailer and no lock is needed.
        int result = libav().av_write_trailer(s.format);
        if (result < 0 || s.out->abandoned())
            s.fail();
    }
    if (!s.failed)
        libav().avio_flush(s.io);
    // The flush can still fail in writeBytes(), so the flag is tested again, together with io's
    // own error.
    return !s.failed && !s.io->error;
}

} // namespace video
