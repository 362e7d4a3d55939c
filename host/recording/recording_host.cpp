/*
 * Fans the host's events out to whichever recordings the options named. A null pointer means an
 * output was not asked for or is already finished, and every call tests for that before passing an
 * event on. Between events recordTo() moves the timed outputs forward, and finishRecordings()
 * closes them all at the end of the piece. The tone log is the exception: it collects in memory
 * even when no file was named.
 */
#include "host/recording/recording_host.h"

#include "host/common/wav_recorder.h"
#include "util/host_failure.h"
#include "util/output_file.h"

namespace hostio {

RecordingOutputs recordingOutputs(const CommandLine& options) {
    RecordingOutputs outputs;
    outputs.wavPath = options.wavPath;
    outputs.tonesPath = options.tonesPath;
    outputs.screensDir = options.screensDir;
    outputs.music = options.music;
    outputs.video.path = options.video.path;
    outputs.video.scale = options.video.scale;
    outputs.video.tileFrame = options.video.tileFrame;
    outputs.video.titleCard = options.video.titleCard;
    // The MIDI track and the video's title name the picture played.
    outputs.pictureName =
        options.picture ? options.picture->filename().string()
                        : pictureFileName(options.directory.value_or(std::filesystem::path{}));
    return outputs;
}

RecordingHost::RecordingHost(const RecordingOutputs& outputs)
    : screens_(outputs.screensDir), abandonedBefore_(abandonedOutputs()) {
    // A throw from here on destroys the members already built, but the destructor's body does not
    // run.
    if (outputs.wavPath) {
        wav_ = std::make_unique<WavRecorder>();
        std::string error;
        if (!wav_->open(*outputs.wavPath, error))
            throw HostFailure{error};
    }
    if (outputs.tonesPath)
        tonesOut_ = std::make_unique<OutputFile>("the tone log", *outputs.tonesPath);
    if (outputs.music.any())
        music_ = std::make_unique<MusicOutputs>(outputs.music, outputs.pictureName);
    if (outputs.video.path) {
        // The options are copied because the picture's name has to be added and outputs is const.
        video::VideoOptions options = outputs.video;
        options.pictureName = outputs.pictureName;
        video_ = std::make_unique<video::VideoRecorder>(options);
    }
}

// Defined here, where WavRecorder and OutputFile are complete types; the header only declares
// them, and unique_ptr needs the full type to delete.
RecordingHost::~RecordingHost() = default;

void RecordingHost::keyWaitBegins(const platform::Display& screen) {
    screens_.save("key", screen);
    if (video_)
        video_->screenShown(screen, recordingSeconds());
}

void RecordingHost::exitBegins(const platform::Display& screen) {
    screens_.save("exit", screen);
    if (video_)
        video_->screenShown(screen, recordingSeconds());
}

void RecordingHost::frameReady(const platform::Display& screen, platform::FrameUrgency urgency) {
    if (video_)
        video_->screenChanged(screen, recordingSeconds(), urgency);
}

void RecordingHost::speakerEvent(const platform::SpeakerEvent& event) {
    // Once a sound device feeds the WAV, both this call and recordTo() leave it alone, or the
    // sound would be recorded twice.
    if (wav_ && !wavFromDevice_)
        wav_->apply(event);
    if (music_)
        music_->speakerEvent(event);
    if (video_)
        video_->speakerEvent(event);
}

void RecordingHost::toneRequested(double timeSeconds, int frequencyHz, float durationTicks,
                                  int errorNumber) {
    toneLog_.record(timeSeconds, frequencyHz, durationTicks, errorNumber);
    if (music_)
        music_->toneRequested(timeSeconds, frequencyHz, durationTicks, errorNumber);
    if (video_)
        video_->toneRequested(timeSeconds, frequencyHz, durationTicks, errorNumber);
}

void RecordingHost::tileBegins(const platform::TileInfo& tile) {
    if (music_)
        music_->tileBegins(recordingSeconds(), tile);
    if (video_)
        video_->tileBegins(recordingSeconds(), tile);
}

void RecordingHost::recordTo(double seconds) {
    if (wav_ && !wavFromDevice_)
        wav_->advanceTo(seconds);
    if (music_)
        music_->advanceTo(seconds);
    if (video_)
        video_->advanceTo(seconds);
}

bool RecordingHost::finishRecordings(double endSeconds, std::string& error) {
    bool whole = true;
    if (wav_) {
        // Moving the pointer out empties the member first, so a second call finds nothing to
        // finish and wav() returns null from now on. The other outputs go the same way.
        std::unique_ptr<WavRecorder> wav = std::move(wav_);
        // finish() stands left of the && so that it runs whatever whole already holds; swapped, an
        // earlier failure would skip the write.
        whole = wav->finish(endSeconds, error) && whole;
    }
    if (tonesOut_) {
        std::unique_ptr<OutputFile> tones = std::move(tonesOut_);
        whole = toneLog_.write(*tones) && whole;
    }
    if (music_) {
        std::unique_ptr<MusicOutputs> music = std::move(music_);
        if (!music->finish(endSeconds)) {
            // Reasons are joined on one line: when only music and video fail, error reads "the
            // music outputs could not be written; the video could not be written".
            error +=
                std::string(error.empty() ? "" : "; ") + "the music outputs could not be written";
            whole = false;
        }
    }
    if (video_) {
        std::unique_ptr<video::VideoRecorder> video = std::move(video_);
        if (!video->finish(endSeconds)) {
            error += std::string(error.empty() ? "" : "; ") + "the video could not be written";
            whole = false;
        }
    }
    // The count covers the whole process, so it is compared with the one taken at construction: 2
    // then and 3 now means this run lost an output, even if every finish above succeeded.
    return whole && abandonedOutputs() == abandonedBefore_;
}

bool RecordingHost::finishRecordings(double endSeconds) {
    std::string error;
    return finishRecordings(endSeconds, error);
}

} // namespace hostio
