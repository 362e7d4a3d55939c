// The --video output: the lossless video of a scripted run against the screens, the tiles and
// the WAV of the same run; the browser-ready videos' lengths; the refusals at start; a full
// disk that costs only the video.

#include "host/common/run_program.h"
#include "host/common/screen_scaling.h"
#include "host/headless/headless_host.h"
#include "support/attached_machine.h"
#include "support/process.h"
#include "util/png_file.h"

#include <gtest/gtest.h>
#include <sndfile.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing_support::readFileText;
using testing_support::runPelundo3;
using testing_support::runProcess;
using testing_support::ScratchDirectory;

constexpr int framesPerSecond = 30;
constexpr double frameSeconds = 1.0 / framesPerSecond;

// A mode 13 picture of bands in the 16 standard colours, whose every tile changes visibly
// when its colours are exchanged.
void writePicture(const fs::path& folder) {
    std::string image = {'\xFD', '\x00', '\xA0', '\x00', '\x00', '\x00', '\xFA'};
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            image += static_cast<char>(1 + (x / 7 + y / 3) % 14);
    std::ofstream(folder / "PELUNDO3.BSV", std::ios::binary) << image;
}

// Every key 0.1 s after the one before, so that each key wait is on the screen for three
// frames; three seconds of the piece, then the stop and the ending, whose key waits are on
// the screen for half a second each (the first after the last tone has played).
std::string timedScript() {
    const std::vector<std::string> answers = {
        "1",       "3",       "{Enter}", "{Enter}", "{Enter}", "0",       "{Enter}",
        "A",       "{Enter}", "S",       "{Enter}", "L",       "{Enter}", "R",
        "{Enter}", "R",       "{Enter}", "S",       "{Enter}", "{Enter}", "{Enter}"};
    std::string script;
    for (const std::string& key : answers)
        script += "{wait 0.1}" + key;
    script += "{wait 3}/{wait 3}{Enter}{wait 0.5}{Enter}{wait 0.5}{Enter}";
    return script;
}

struct TileLine {
    double seconds = 0;
    int x = 0, y = 0, width = 0, height = 0;
};

// The headless host, noting when each screen of the --screens folder was shown and when
// each tile began.
class TimedHost : public hostio::HeadlessHost {
  public:
    using HeadlessHost::HeadlessHost;
    void keyWaitBegins(const platform::Display& screen) override {
        shownAt.push_back(clockSeconds());
        HeadlessHost::keyWaitBegins(screen);
    }
    void exitBegins(const platform::Display& screen) override {
        shownAt.push_back(clockSeconds());
        HeadlessHost::exitBegins(screen);
    }
    void tileBegins(const platform::TileInfo& tile) override {
        tiles.push_back({clockSeconds(), tile.x, tile.y, tile.width, tile.height});
        HeadlessHost::tileBegins(tile);
    }
    std::vector<double> shownAt;
    std::vector<TileLine> tiles; // when the scanner began each tile's pixel work
};

struct DecodedFrame {
    double seconds = 0;
    std::vector<std::uint32_t> rgba; // 0xAABBGGRR
};

struct DecodedVideo {
    int width = 0;
    int height = 0;
    std::vector<DecodedFrame> frames; // in time order
    std::vector<std::int16_t> samples;

    // The frame on show at time t.
    const DecodedFrame& shownAt(double seconds) const {
        const DecodedFrame* shown = &frames.front();
        for (const DecodedFrame& frame : frames)
            if (frame.seconds <= seconds + 1e-6)
                shown = &frame;
        return *shown;
    }
};

// Decodes a lossless video (RGB pictures, 16-bit sound) whole.
DecodedVideo decodeLossless(const fs::path& path) {
    DecodedVideo video;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0)
        return video;
    avformat_find_stream_info(format, nullptr);
    AVCodecContext* decoders[8] = {};
    for (unsigned i = 0; i < format->nb_streams && i < 8; ++i) {
        const AVCodec* codec = avcodec_find_decoder(format->streams[i]->codecpar->codec_id);
        decoders[i] = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(decoders[i], format->streams[i]->codecpar);
        avcodec_open2(decoders[i], codec, nullptr);
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    auto take = [&](unsigned index) {
        AVCodecContext* decoder = decoders[index];
        while (avcodec_receive_frame(decoder, frame) == 0) {
            if (decoder->codec_type == AVMEDIA_TYPE_VIDEO) {
                EXPECT_EQ(frame->format, AV_PIX_FMT_BGR0);
                video.width = frame->width;
                video.height = frame->height;
                DecodedFrame decoded;
                decoded.seconds = static_cast<double>(frame->best_effort_timestamp) *
                                  av_q2d(format->streams[index]->time_base);
                decoded.rgba.resize(static_cast<std::size_t>(frame->width) * frame->height);
                for (int y = 0; y < frame->height; ++y)
                    for (int x = 0; x < frame->width; ++x) {
                        const uint8_t* p = frame->data[0] + y * frame->linesize[0] + 4 * x;
                        decoded.rgba[static_cast<std::size_t>(y) * frame->width + x] =
                            0xFF000000u | p[0] << 16 | p[1] << 8 | p[2];
                    }
                video.frames.push_back(std::move(decoded));
            } else if (decoder->codec_type == AVMEDIA_TYPE_AUDIO) {
                EXPECT_EQ(frame->format, AV_SAMPLE_FMT_S16);
                auto* samples = reinterpret_cast<const std::int16_t*>(frame->data[0]);
                video.samples.insert(video.samples.end(), samples, samples + frame->nb_samples);
            }
            av_frame_unref(frame);
        }
    };
    while (av_read_frame(format, packet) >= 0) {
        auto index = static_cast<unsigned>(packet->stream_index);
        if (index < 8 && decoders[index] && avcodec_send_packet(decoders[index], packet) >= 0)
            take(index);
        av_packet_unref(packet);
    }
    for (unsigned i = 0; i < format->nb_streams && i < 8; ++i) {
        avcodec_send_packet(decoders[i], nullptr);
        take(i);
        avcodec_free_context(&decoders[i]);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avformat_close_input(&format);
    return video;
}

std::vector<std::int16_t> wavSamples(const fs::path& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    std::vector<std::int16_t> samples;
    if (!file)
        return samples;
    samples.resize(static_cast<std::size_t>(info.frames));
    sf_read_short(file, samples.data(), info.frames);
    sf_close(file);
    return samples;
}

// The screen's pixels in a frame: one frame pixel of each screen pixel (its top-left), as the
// window's fitting placed it.
std::vector<std::uint32_t> scaledBack(const DecodedVideo& video, const DecodedFrame& frame,
                                      int screenWidth, int screenHeight) {
    hostio::ScreenRect r = hostio::fitScreen(screenWidth, screenHeight, video.width, video.height);
    std::vector<std::uint32_t> screen(static_cast<std::size_t>(screenWidth) * screenHeight);
    for (int y = 0; y < screenHeight; ++y)
        for (int x = 0; x < screenWidth; ++x) {
            int fx = r.x + static_cast<int>(static_cast<long long>(x) * r.width / screenWidth);
            int fy = r.y + static_cast<int>(static_cast<long long>(y) * r.height / screenHeight);
            screen[static_cast<std::size_t>(y) * screenWidth + x] =
                frame.rgba[static_cast<std::size_t>(fy) * video.width + fx];
        }
    return screen;
}

// Whether two screens agree inside a tile (clipped to the 320x200 screen).
bool sameInside(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b,
                const TileLine& tile) {
    for (int y = std::max(tile.y, 0); y < std::min(tile.y + tile.height, 200); ++y)
        for (int x = std::max(tile.x, 0); x < std::min(tile.x + tile.width, 320); ++x)
            if (a[static_cast<std::size_t>(y) * 320 + x] !=
                b[static_cast<std::size_t>(y) * 320 + x])
                return false;
    return true;
}

TEST(Video, TheLosslessVideoIsTheScreensTheTilesAndTheWavOfTheRun) {
    ScratchDirectory dir;
    writePicture(dir.path());
    hostio::HeadlessOutputs outputs;
    outputs.wavPath = dir / "music.wav";
    outputs.screensDir = dir / "screens";
    outputs.video.path = dir / "run.mkv";
    outputs.video.scale = 2; // 640x480: the text screen's every pixel shown, small to decode
    TimedHost host(testing_support::scriptKeys(timedScript()), outputs);
    hostio::CommandLine options;
    options.directory = dir.path();
    ASSERT_EQ(hostio::runProgramOn(host, options), 0);
    ASSERT_TRUE(host.finish());

    DecodedVideo video = decodeLossless(dir / "run.mkv");
    ASSERT_EQ(video.width, 640);
    ASSERT_EQ(video.height, 480);
    ASSERT_FALSE(video.frames.empty());

    // Each screen saved is a frame of the video: on show at its time, or one frame later when
    // a screen shown at the same moment (the ending's blink) took that frame.
    std::vector<fs::path> screens;
    for (const auto& entry : fs::directory_iterator(dir / "screens"))
        screens.push_back(entry.path());
    std::sort(screens.begin(), screens.end());
    ASSERT_EQ(screens.size(), host.shownAt.size());
    ASSERT_GE(screens.size(), 4u);
    std::vector<std::vector<std::uint32_t>> saved;
    for (std::size_t i = 0; i < screens.size(); ++i) {
        hostio::RgbaImage png;
        std::string error;
        ASSERT_TRUE(hostio::readPng(screens[i], png, error)) << error;
        const DecodedFrame& at = video.shownAt(host.shownAt[i]);
        const DecodedFrame& next = video.shownAt(host.shownAt[i] + frameSeconds);
        EXPECT_TRUE(scaledBack(video, at, png.width, png.height) == png.pixels ||
                    scaledBack(video, next, png.width, png.height) == png.pixels)
            << screens[i] << " against the frames at " << at.seconds << " and " << next.seconds
            << " s";
        saved.push_back(png.pixels);
    }

    // Every tile's change appears when the scanner made it, within one frame: two frames
    // before, the tile is as the picture was before the piece; one frame after, as the piece
    // left it. (The scanner changes a tile as the tone before it begins: the picture leads the
    // sound by one tile, in the window as here.)
    // The screens: ..., the last key wait before the piece, the ending's two key waits (the
    // first shows the picture as the piece left it), the exit.
    const std::vector<std::uint32_t>& before = saved[saved.size() - 4];
    const std::vector<std::uint32_t>& after = saved[saved.size() - 3];
    ASSERT_GT(host.tiles.size(), 10u);
    for (const TileLine& tile : host.tiles) {
        auto early = scaledBack(video, video.shownAt(tile.seconds - 2 * frameSeconds), 320, 200);
        auto late = scaledBack(video, video.shownAt(tile.seconds + frameSeconds), 320, 200);
        EXPECT_TRUE(sameInside(early, before, tile)) << "tile at " << tile.seconds;
        EXPECT_TRUE(sameInside(late, after, tile)) << "tile at " << tile.seconds;
        EXPECT_FALSE(sameInside(before, after, tile)) << "tile at " << tile.seconds;
    }

    // The sound track is the WAV, sample for sample.
    std::vector<std::int16_t> wav = wavSamples(dir / "music.wav");
    ASSERT_FALSE(wav.empty());
    EXPECT_EQ(video.samples.size(), wav.size());
    EXPECT_TRUE(video.samples == wav);
}

} // namespace

namespace {

// A scratch folder with the picture and the timed key script, ready for a run of the binary.
void prepareRun(const ScratchDirectory& dir) {
    writePicture(dir.path());
    std::ofstream(dir / "keys") << timedScript();
}

std::size_t lineCount(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Where each stream of a file begins and ends (its first packet's start, its last packet's
// end), by ffprobe, and what it holds. (A container may start both streams a few milliseconds
// late, by the sound encoder's delay.)
struct ProbedStream {
    std::string description; // "h264 video yuv420p", "aac audio fltp"
    double startSeconds = 1e9;
    double endSeconds = 0;
};

std::vector<ProbedStream> probe(const fs::path& path) {
    std::vector<ProbedStream> streams;
    auto info = runProcess("/usr/bin/ffprobe", {"-v", "error", "-show_entries",
                                                "stream=codec_type,codec_name,pix_fmt,sample_fmt",
                                                "-of", "csv=p=0", path.string()});
    std::istringstream lines(info.standardOutput);
    std::string line;
    while (std::getline(lines, line)) {
        std::replace(line.begin(), line.end(), ',', ' ');
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        streams.push_back({line, 0});
    }
    auto packets = runProcess("/usr/bin/ffprobe", {"-v", "error", "-show_entries",
                                                   "packet=stream_index,pts_time,duration_time",
                                                   "-of", "csv=p=0", path.string()});
    std::istringstream rows(packets.standardOutput);
    while (std::getline(rows, line)) {
        std::replace(line.begin(), line.end(), ',', ' ');
        std::istringstream fields(line);
        std::size_t index = 0;
        double pts = 0, duration = 0;
        if (fields >> index >> pts >> duration && index < streams.size()) {
            streams[index].startSeconds = std::min(streams[index].startSeconds, pts);
            streams[index].endSeconds = std::max(streams[index].endSeconds, pts + duration);
        }
    }
    return streams;
}

double wavSeconds(const fs::path& path) {
    return static_cast<double>(wavSamples(path).size()) / 48000.0;
}

} // namespace

TEST(Video, BrowserVideosLastAsLongAsTheWavWithTheSoundBesideThePicture) {
    struct Case {
        const char* name;
        const char* video;
        const char* audio;
    };
    for (const Case& c : {Case{"run.mp4", "h264 video yuv420p", "aac audio fltp"},
                          Case{"run.webm", "vp9 video yuv420p", "opus audio fltp"}}) {
        ScratchDirectory dir;
        prepareRun(dir);
        const std::string d = dir.path().string();
        auto run = runPelundo3({"--keys", d + "/keys", "--dir", d, "--wav", d + "/music.wav",
                                "--video", d + "/" + c.name, "--video-scale", "2"});
        ASSERT_EQ(run.exitStatus, 0) << run.standardError;
        EXPECT_EQ(run.standardError, "");
        std::vector<ProbedStream> streams = probe(dir / c.name);
        ASSERT_EQ(streams.size(), 2u) << c.name;
        EXPECT_EQ(streams[0].description, c.video) << c.name;
        EXPECT_EQ(streams[1].description, c.audio) << c.name;
        const double wav = wavSeconds(dir / "music.wav");
        ASSERT_GT(wav, 5.0);
        EXPECT_NEAR(streams[0].endSeconds - streams[0].startSeconds, wav, frameSeconds) << c.name;
        EXPECT_NEAR(streams[1].endSeconds, streams[0].endSeconds, frameSeconds) << c.name;
    }
}

TEST(Video, WhatCannotBeWrittenIsOneLineAndTheProgramNeverRuns) {
    struct Case {
        std::vector<std::string> options; // "@" stands for the scratch folder
        std::string message;              // the start of the one line
    };
    const std::vector<Case> cases = {
        {{"--video", "@/missing/run.mp4"}, "pelundo3: cannot write the video @/missing/run.mp4: "},
        {{"--video", "@/run.avi"},
         "pelundo3: cannot tell the video format of @/run.avi (name it .mp4, .webm or .mkv)\n"},
        {{"--video", "-"}, "pelundo3: cannot write the video -: a video needs a file it can seek"},
        {{"--video", "@/run.mp4", "--video-scale", "1"},
         "pelundo3: option --video-scale takes a whole number from 2 to 8, not '1'\n"},
    };
    for (const Case& c : cases) {
        ScratchDirectory dir;
        prepareRun(dir);
        const std::string d = dir.path().string();
        std::vector<std::string> args = {"--keys", d + "/keys", "--dir", d};
        for (std::string option : c.options) {
            if (option.rfind("@", 0) == 0)
                option = d + option.substr(1);
            args.push_back(option);
        }
        std::string message = c.message;
        for (std::size_t at = message.find('@'); at != std::string::npos; at = message.find('@'))
            message.replace(at, 1, d);
        auto run = runPelundo3(args);
        EXPECT_EQ(run.exitStatus, 2) << message;
        EXPECT_EQ(run.standardError.rfind(message, 0), 0u) << run.standardError;
        EXPECT_EQ(lineCount(run.standardError), 1u) << run.standardError;
        EXPECT_EQ(run.standardOutput, "") << message; // the program never ran
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(dir.path()))
            left.push_back(entry.path().filename().string());
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, (std::vector<std::string>{"PELUNDO3.BSV", "keys"})) << message;
    }
}

TEST(Video, AFullDiskCostsOnlyTheVideoAndTheFinalSaveIsKept) {
    auto probeMount = runProcess("/usr/bin/unshare",
                                 {"-rm", "/bin/sh", "-c", "mount -t tmpfs -o size=64k tmpfs /mnt"});
    if (probeMount.exitStatus != 0)
        GTEST_SKIP() << "no tmpfs in a user namespace here: " << probeMount.standardError;
    ScratchDirectory dir;
    prepareRun(dir);
    fs::create_directory(dir / "small");
    fs::create_directory(dir / "reference");
    const std::string d = dir.path().string();
    fs::copy_file(dir / "PELUNDO3.BSV", dir / "reference" / "PELUNDO3.BSV");
    ASSERT_EQ(runPelundo3({"--keys", d + "/keys", "--dir", d + "/reference"}).exitStatus, 0);

    // 1 MiB: room for the picture and two copies of the companion file, not for the lossless
    // video, which fills it before the final save.
    const std::string script = "set -e; mount -t tmpfs -o size=1m tmpfs '" + d + "/small'; cp '" +
                               d + "/PELUNDO3.BSV' '" + d + "/small/'; set +e; " + PELUNDO3_BINARY +
                               " --keys '" + d + "/keys' --dir '" + d + "/small' --video '" + d +
                               "/small/run.mkv' > /dev/null 2> '" + d + "/err.txt'; echo $? > '" +
                               d + "/status'; ls -A '" + d + "/small' > '" + d + "/listing'; cp '" +
                               d + "/small/PELUNDO3.ZEL' '" + d + "/'";
    auto run = runProcess("/usr/bin/unshare", {"-rm", "/bin/sh", "-c", script});
    ASSERT_EQ(run.exitStatus, 0) << run.standardError;
    EXPECT_EQ(readFileText(dir / "status"), "1\n");
    EXPECT_EQ(readFileText(dir / "err.txt"), "pelundo3: the disk is full: the video " + d +
                                                 "/small/run.mkv is abandoned, the run goes on "
                                                 "without it\n");
    EXPECT_EQ(readFileText(dir / "listing"), "PELUNDO3.BSV\nPELUNDO3.ZEL\n");
    EXPECT_EQ(testing_support::readFileBytes(dir / "PELUNDO3.ZEL"),
              testing_support::readFileBytes(dir / "reference" / "PELUNDO3.ZEL"));
}

TEST(Video, TheTileFrameAndTheTitleCardAreInTheVideoAloneAfterWhichThePieceFollows) {
    ScratchDirectory dir;
    prepareRun(dir);
    fs::create_directory(dir / "plain");
    fs::copy_file(dir / "PELUNDO3.BSV", dir / "plain" / "PELUNDO3.BSV");
    const std::string d = dir.path().string();
    ASSERT_EQ(runPelundo3({"--keys", d + "/keys", "--dir", d + "/plain"}).exitStatus, 0);
    auto run =
        runPelundo3({"--keys", d + "/keys", "--dir", d, "--wav", d + "/music.wav", "--video",
                     d + "/run.mkv", "--video-scale", "2", "--video-frame", "--video-title"});
    ASSERT_EQ(run.exitStatus, 0) << run.standardError;
    // The frame is drawn into the video only: the screen the program saved is the same.
    EXPECT_EQ(testing_support::readFileBytes(dir / "PELUNDO3.ZEL"),
              testing_support::readFileBytes(dir / "plain" / "PELUNDO3.ZEL"));

    DecodedVideo video = decodeLossless(dir / "run.mkv");
    ASSERT_FALSE(video.frames.empty());
    auto count = [](const DecodedFrame& frame, std::uint32_t colour) {
        return std::count(frame.rgba.begin(), frame.rgba.end(), colour);
    };
    constexpr std::uint32_t lightGrey = 0xFFAAAAAA, magenta = 0xFFFF00FF;
    // Three seconds of the card (the program's name and the picture's in the text's grey)
    // in silence, then the piece: its sound is the WAV's.
    const DecodedFrame& card = video.shownAt(1.5);
    EXPECT_EQ(card.seconds, 0.0);
    EXPECT_GT(count(card, lightGrey), 100);
    EXPECT_EQ(count(card, magenta), 0);
    EXPECT_GE(video.shownAt(3.0 + frameSeconds / 2).seconds, 3.0); // the piece's first screen
    std::vector<std::int16_t> wav = wavSamples(dir / "music.wav");
    ASSERT_EQ(video.samples.size(), wav.size() + 3 * 48000);
    EXPECT_TRUE(std::all_of(video.samples.begin(), video.samples.begin() + 3 * 48000,
                            [](std::int16_t s) { return s == 0; }));
    EXPECT_TRUE(std::equal(wav.begin(), wav.end(), video.samples.begin() + 3 * 48000));
    // While the piece plays, a frame marks the tile being played; none before it.
    std::size_t framed = 0;
    for (const DecodedFrame& frame : video.frames) {
        if (frame.seconds < 3 + 2.0)
            EXPECT_EQ(count(frame, magenta), 0) << frame.seconds;
        else if (frame.seconds < 3 + 4.5 && count(frame, magenta) > 0)
            ++framed;
    }
    EXPECT_GT(framed, 5u);
}
