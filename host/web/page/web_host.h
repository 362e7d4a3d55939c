#pragma once
// Folder host/web/: what it may include is in the table of docs/layout.md.
// The page's front end: the emulated screen on the page's canvas, the speaker through an
// AudioWorklet, the keys typed on the canvas, and optionally a key script typed as a headless
// run types it (for scripted runs: the tone log then equals the headless one).

#include "host/common/english_guide.h"
#include "host/common/key_script.h"
#include "host/common/key_script_player.h"
#include "host/recording/recording_host.h"
#include "host/web/page/audio_feed.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace hostio {

class WebHost : public RecordingHost {
  public:
    // Throws HostFailure when the WAV or the MIDI file cannot be opened.
    WebHost(std::vector<ScriptKey> script, const std::filesystem::path& wavPath,
            const std::filesystem::path& midiPath);
    ~WebHost() override;

    double clockSeconds() override { return feed_.clockSeconds(); }
    void idle(platform::IdleReason reason, double untilSeconds) override;
    void pumpKeys() override;
    void keyWaitBegins(const platform::Display& screen) override;
    void exitBegins(const platform::Display& screen) override;
    void frameReady(const platform::Display& screen, platform::FrameUrgency urgency) override;
    void consoleOutput(std::string_view cp437) override;
    void speakerEvent(const platform::SpeakerEvent& event) override;
    void toneRequested(double timeSeconds, int frequencyHz, float durationTicks,
                       int errorNumber) override;
    void tileBegins(const platform::TileInfo& tile) override;
    bool consoleRedirected() override { return false; }
    void warn(std::string_view message) override;

    // Finishes the WAV and the MIDI file (the queued sound played to its end); false with a
    // reason when one could not be written. The page keeps the tone log itself.
    bool finish(std::string& error);

  private:
    // Takes the page's keys and the worklet's progress, hands the rendered sound over, shows
    // the screen when due. Throws HostQuit when the page asked to stop.
    // With no clock target the clock stands and the sound goes on with silence.
    void serviceThePage(std::optional<double> clockTargetSeconds);
    void showFrameIfDue(bool force);
    void typeDueScriptKeys(double untilSeconds);
    // Tells the page the guide's step when it changed.
    void showGuideIfChanged();

    AudioFeed feed_;
    bool postedMayRunDry_ = false; // as the worklet was last told
    KeyScriptPlayer script_;
    const platform::Display* screen_ = nullptr; // the machine's display, once it has shown
    std::uint64_t shownChange_ = ~std::uint64_t{0};
    double shownAtFrame_ = -1;
    double holdUntilFrame_ = 0;
    std::vector<std::uint32_t> frame_;
    double scanStartSeconds_ = -1;
    // Machine time at which the exit began: the recordings end there (or when the queued sound
    // has played), as a headless run's do; the exit's pause before its wait is not recorded.
    std::optional<double> exitSeconds_;
    platform::TileInfo tile_{}; // the scan's tile in progress (number 0 before the scan)
    EnglishGuide guide_;
    std::uint64_t guideShown_ = ~std::uint64_t{0};
};

} // namespace hostio
