#pragma once
// Folder host/recording/: what it may include is in the table of docs/layout.md.
// The base of every front end: it owns every recording of a run (the tone log, the WAV, the
// music outputs: MIDI, sound file, piano roll, tiles; the screens folder) and finishes them.
// A front end derives from it and implements only its clock, its waits, its keys and its
// frames; when it overrides a Host call that records, it calls this one too.
//
// Adding an output is one place: its option in RecordingOutputs, opened in the constructor,
// fed in the Host calls below and written in finishRecordings().

#include "host/common/command_line.h"
#include "host/common/music_outputs.h"
#include "host/common/screens_folder.h"
#include "host/common/tone_log.h"
#include "platform/base/host.h"
#include "video/video_recorder.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace hostio {

class OutputFile;
class WavRecorder;

struct RecordingOutputs {
    std::optional<std::filesystem::path> wavPath;
    std::optional<std::filesystem::path> tonesPath;
    std::optional<std::filesystem::path> screensDir;
    MusicOutputPaths music;
    video::VideoOptions video;                // a video when video.path is set
    std::string pictureName = "PELUNDO3.BSV"; // names the MIDI track and the video's title
};

// The recordings the options name.
RecordingOutputs recordingOutputs(const CommandLine& options);

class RecordingHost : public platform::Host {
  public:
    // Opens every output named, in this order: the screens folder, the WAV, the tone log, the
    // music outputs, the video; throws HostFailure with one line when one cannot be opened (those
    // opened before it are removed again).
    explicit RecordingHost(const RecordingOutputs& outputs);
    ~RecordingHost() override;

    // The screens folder and the video get the screen at every key wait and at exit.
    void keyWaitBegins(const platform::Display& screen) override;
    void exitBegins(const platform::Display& screen) override;
    // The video follows the screen.
    void frameReady(const platform::Display& screen, platform::FrameUrgency urgency) override;
    // The WAV (unless it is fed from a sound device), the music outputs and the video.
    void speakerEvent(const platform::SpeakerEvent& event) override;
    // The tone log, the music outputs and the video.
    void toneRequested(double timeSeconds, int frequencyHz, float durationTicks,
                       int errorNumber) override;
    // The music outputs and the video, at recordingSeconds().
    void tileBegins(const platform::TileInfo& tile) override;

    const ToneLog& toneLog() const { return toneLog_; }

  protected:
    // The machine time of the recordings now: clockSeconds() unless the front end's clock
    // moves when it is read.
    virtual double recordingSeconds() { return clockSeconds(); }

    // The machine clock has reached seconds: the WAV (when fed by speakerEvent), the music
    // outputs and the video render up to there.
    void recordTo(double seconds);

    // For a front end whose WAV replays what its sound device took: the WAV no longer takes
    // the speaker's changes in speakerEvent, and wav() is fed by the front end instead.
    void feedWavFromDevice() { wavFromDevice_ = true; }
    // The WAV recording, or null when none was named (or it is finished).
    WavRecorder* wav() { return wav_.get(); }

    // Writes every output for a piece that ends at endSeconds, each even when another fails;
    // none is left half-done. False when one could not be written or was abandoned during the
    // run (its warning given); error then holds a one-line reason when one is known.
    bool finishRecordings(double endSeconds, std::string& error);
    bool finishRecordings(double endSeconds);

  private:
    ToneLog toneLog_;
    ScreensFolder screens_;
    std::unique_ptr<WavRecorder> wav_;
    bool wavFromDevice_ = false;
    std::unique_ptr<OutputFile> tonesOut_;
    std::unique_ptr<MusicOutputs> music_;
    std::unique_ptr<video::VideoRecorder> video_;
    int abandonedBefore_ = 0; // outputs this process abandoned before this run
};

} // namespace hostio
