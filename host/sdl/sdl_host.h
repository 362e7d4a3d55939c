#pragma once
// Folder host/sdl/: what it may include is in the table of docs/layout.md.
// The desktop front end: the emulated screen in a window, the speaker on the sound device,
// keys typed in the window. The machine clock is the sound device's (real time when there is
// no device, the program then runs silent at the right pace).

#include "host/common/command_line.h"
#include "host/common/english_guide.h"
#include "host/common/key_script_player.h"
#include "host/common/screen_scaling.h"
#include "host/recording/recording_host.h"
#include "host/sdl/sdl_audio_output.h"
#include "host/sdl/sdl_library.h"
#include "host/sdl/sdl_window.h"
#include "host/sdl/window_settings.h"
#include "music/tile_track.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace hostio {

// How the run ended, for the outputs that need its end.
enum class RunEnding {
    ProgramEnded, // everything the speaker still has queued belongs to the recording
    WindowClosed, // the sound stopped with the window
};

class SdlHost : public RecordingHost {
  public:
    // Opens the outputs, the window and the sound device (or says once that there is none).
    // Throws HostFailure when an output or the window cannot be opened. The answers of
    // --answers are typed as key_script_player.h says.
    explicit SdlHost(const CommandLine& options);
    ~SdlHost() override;

    double clockSeconds() override;
    void idle(platform::IdleReason reason, double untilSeconds) override;
    void pumpKeys() override;
    void keyWaitBegins(const platform::Display& screen) override;
    void exitBegins(const platform::Display& screen) override;
    void frameReady(const platform::Display& screen, platform::FrameUrgency urgency) override;
    // The window shows the console; the English help follows what it says.
    void consoleOutput(std::string_view text) override { guide_.consoleOutput(text); }
    void speakerEvent(const platform::SpeakerEvent& event) override;
    void toneRequested(double timeSeconds, int frequencyHz, float durationTicks,
                       int errorNumber) override;
    void tileBegins(const platform::TileInfo& tile) override;
    bool consoleRedirected() override { return false; }

    // Writes the rest of every recording, each even when another fails. False when one was
    // abandoned (its warning given); none is left half-done.
    bool finish(RunEnding ending);

    // The last picture dropped on the window, for the next run to play (nothing when none).
    const std::optional<std::filesystem::path>& droppedPicture() const { return dropped_; }

  protected:
    double recordingSeconds() override { return machineSeconds_; }

  private:
    // Handles the window's events; keys go to the keyboard buffer. Throws HostQuit once the
    // window has been closed.
    void pumpEvents();
    void handleEvent(const SDL_Event& event);
    void handleKeyDown(const SDL_KeyboardEvent& key);
    // While paused the program is held here (the sound device plays silence and its clock
    // stands); the window still answers its host keys, and a close ends the run.
    void holdWhilePaused();
    void setPaused(bool paused);
    void changeVolume(int steps, bool toggleMute);
    // The English help over the screen, redrawn when what it says changes.
    void showHelpIfChanged();
    // Shows the screen when it changed, no faster than the refresh rate, never while a frame
    // that must be seen is still being held, and only when it fits before budgetEndSeconds
    // (machine time).
    void presentIfDue(double budgetEndSeconds);
    // When the program must next ask for a tone so that it follows the queued ones without a
    // gap; +infinity when nothing is queued.
    double toneDeadlineSeconds();
    void present();
    std::uint64_t counterNow() const { return sdl().SDL_GetPerformanceCounter(); }
    double secondsBetween(std::uint64_t from, std::uint64_t to) const;
    void saveScreenshot();
    // The title (elapsed playback time, tile N of M) and the tile frame for the clock now.
    void showWhereTheMusicIs();
    // The sound device's clock (the processor's without a device), never held.
    double deviceClockSeconds();
    void releaseClock();
    // Brings the WAV up to what the device has been handed (or to the clock without one).
    void recordPlayedSound();
    void replayAppliedChanges();

    CommandLine options_;
    SdlWindow window_;
    SdlAudioOutput audio_;
    KeyScriptPlayer answers_;
    // Where the music is: the tiles against the music, shown while the picture plays.
    music::TileTrack tiles_;
    bool playing_ = false;
    bool tileFrameWanted_ = false;
    const music::PlayedTile* shownTile_ = nullptr;
    bool shownFrame_ = false;
    bool overlayChanged_ = false;
    long shownSecond_ = -1;
    double counterHz_ = 1;
    std::uint64_t startCounter_ = 0;
    double silentClockSeconds_ = 0;
    // Machine time: the device's clock, held at the end of a tone wait (clockSeconds()).
    double machineSeconds_ = 0;
    std::optional<double> awaitedSeconds_;
    std::optional<double> heldSeconds_;
    // Tone waits that ended after the device had played past the awaited moment's tone.
    std::uint64_t lateWakeups_ = 0;

    // The machine's screen, as the Host calls pass it; null until the first of them.
    const platform::Display* screen_ = nullptr;
    std::uint64_t shownChange_ = ~std::uint64_t{0};
    std::optional<ScreenRect> shownCursor_; // the text cursor as last shown
    std::uint64_t lastPresentCounter_ = 0;
    std::uint64_t holdUntilCounter_ = 0;
    double presentCostSeconds_ = 0.002;
    std::uint64_t presentCostAtCounter_ = 0; // when presentCostSeconds_ was measured
    double presentCostNow(std::uint64_t now) const;
    bool redrawWanted_ = false;
    bool quitRequested_ = false;
    bool droppedChangeReported_ = false;

    // Pause, volume and the English help: the host's own, never the program's.
    bool paused_ = false;
    bool shownPaused_ = false;
    std::uint64_t pausedSinceCounter_ = 0;
    double pausedSeconds_ = 0; // in all, for the clock without a sound device
    std::optional<std::filesystem::path> settingsPath_;
    WindowSettings settings_;
    bool settingsChanged_ = false;
    EnglishGuide guide_;
    bool helpWanted_ = false;
    std::uint64_t shownHelpChanges_ = ~std::uint64_t{0};
    bool shownHelp_ = false;
    std::optional<std::filesystem::path> dropped_;
};

} // namespace hostio
