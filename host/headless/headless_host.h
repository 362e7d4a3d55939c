#pragma once
// Folder host/headless/: what it may include is in the table of docs/layout.md.
// The headless front end: no window, no sound device, a virtual clock that moves only while
// the program waits, keys from a key script, the console as a UTF-8 transcript.

#include "host/common/key_script.h"
#include "host/common/music_outputs.h"
#include "host/common/screens_folder.h"
#include "host/headless/render_progress.h"
#include "platform/base/host.h"
#include "video/video_recorder.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace hostio {

class OutputFile;
class ToneLog;
class WavRecorder;

struct HeadlessOutputs {
    std::ostream* transcript = nullptr; // nullptr: kept in memory (transcriptText())
    std::optional<std::filesystem::path> wavPath;
    std::optional<std::filesystem::path> tonesPath;
    std::optional<std::filesystem::path> screensDir;
    MusicOutputPaths music;
    video::VideoOptions video;                // a video when video.path is set
    std::string pictureName = "PELUNDO3.BSV"; // names the MIDI track
    bool progress = false; // tile and music time on standard error while rendering
};

class HeadlessHost : public platform::Host {
  public:
    HeadlessHost(KeyScript keys, HeadlessOutputs outputs = {});
    ~HeadlessHost() override;

    double clockSeconds() override;
    void idle(platform::IdleReason reason, double untilSeconds) override;
    void pumpKeys() override;
    void keyWaitBegins(const platform::Display& screen) override;
    void exitBegins(const platform::Display& screen) override;
    void frameReady(const platform::Display& display, platform::FrameUrgency urgency) override;
    void consoleOutput(std::string_view cp437) override;
    void speakerEvent(const platform::SpeakerEvent& event) override;
    void toneRequested(double timeSeconds, int frequencyHz, float durationTicks,
                       int errorNumber) override;
    void tileBegins(const platform::TileInfo& tile) override;
    bool consoleRedirected() override { return true; }

    // Writes the outputs that need the end of the run (the rest of the WAV, the tone log), all
    // of them even when one fails, and flushes the transcript. False when one was abandoned
    // (its warning given); none is left half-done.
    bool finish();

    // What the run has shown so far (when no transcript stream was given), as UTF-8.
    const std::string& transcriptText() const { return transcript_; }
    // The tone log lines so far.
    const std::vector<std::string>& toneLogLines() const;
    std::size_t keysLeft() const { return keys_.size() - nextKey_; }

  private:
    void advanceClock(double seconds);
    void typeNextKey();
    // Types the timed keys due by untilSeconds, in script order, moving the clock to each.
    void typeDueKeys(double untilSeconds);

    KeyScript keys_;
    std::size_t nextKey_ = 0;
    double clock_ = 0;
    double lastTypedAt_ = 0;
    HeadlessOutputs outputs_;
    std::string transcript_;
    std::unique_ptr<ToneLog> toneLog_;
    std::unique_ptr<WavRecorder> wav_;
    std::unique_ptr<OutputFile> tonesOut_;
    ScreensFolder screens_;
    std::unique_ptr<MusicOutputs> music_;
    std::unique_ptr<video::VideoRecorder> video_;
    RenderProgress progress_;
};

} // namespace hostio
