// The WebAssembly build has no libavformat or libavcodec: --video is refused at start with one
// line, before the program runs (the page records its video in the browser instead).

#include "util/host_failure.h"
#include "video/video_recorder.h"

namespace video {

struct VideoRecorder::State {};

void checkVideoName(const std::filesystem::path& path) {
    throw hostio::HostFailure{"cannot write the video " + path.string() +
                              ": this build of pelundo3 writes no videos"};
}

VideoRecorder::VideoRecorder(const VideoOptions& options) {
    checkVideoName(options.path.value_or("-"));
}
VideoRecorder::~VideoRecorder() = default;
void VideoRecorder::screenChanged(const platform::Display&, double, platform::FrameUrgency) {}
void VideoRecorder::screenShown(const platform::Display&, double) {}
void VideoRecorder::speakerEvent(const platform::SpeakerEvent&) {}
void VideoRecorder::toneRequested(double, int, float, int) {}
void VideoRecorder::tileBegins(double, const platform::TileInfo&) {}
void VideoRecorder::advanceTo(double) {}
bool VideoRecorder::finish(double) {
    return false;
}
std::int64_t VideoRecorder::framesEncoded() const {
    return 0;
}

} // namespace video
