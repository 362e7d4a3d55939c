#pragma once
// Folder host/headless/: what it may include is in the table of docs/layout.md.
// The headless front end: no window, no sound device, a virtual clock that moves only while
// the program waits, keys from a key script, the console as a UTF-8 transcript.

#include "host/common/key_script.h"
#include "host/common/key_script_player.h"
#include "host/headless/render_progress.h"
#include "host/recording/recording_host.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace hostio {

struct HeadlessOutputs : RecordingOutputs {
    std::ostream* transcript = nullptr; // nullptr: kept in memory (transcriptText())
    bool progress = false;              // tile and music time on standard error while rendering
};

class HeadlessHost : public RecordingHost {
  public:
    // answers: the --answers keys (key_script_player.h), typed before the script's.
    HeadlessHost(KeyScript keys, HeadlessOutputs outputs = {}, KeyScript answers = {});
    ~HeadlessHost() override;

    double clockSeconds() override;
    void idle(platform::IdleReason reason, double untilSeconds) override;
    void pumpKeys() override;
    void keyWaitBegins(const platform::Display& screen) override;
    void consoleOutput(std::string_view cp437) override;
    void tileBegins(const platform::TileInfo& tile) override;
    bool consoleRedirected() override { return true; }

    // Writes the outputs that need the end of the run (the rest of the WAV, the tone log), all
    // of them even when one fails, and flushes the transcript. False when one was abandoned
    // (its warning given); none is left half-done.
    bool finish();

    // What the run has shown so far (when no transcript stream was given), as UTF-8.
    const std::string& transcriptText() const { return transcript_; }
    // The tone log lines so far.
    const std::vector<std::string>& toneLogLines() const { return toneLog().lines(); }
    std::size_t keysLeft() const { return keys_.scriptKeysLeft(); }

  private:
    void advanceClock(double seconds);
    // Types the timed keys due by untilSeconds, in script order, moving the clock to each.
    void typeDueKeys(double untilSeconds);

    KeyScriptPlayer keys_;
    double clock_ = 0;
    std::ostream* transcriptOut_;
    std::string transcript_;
    RenderProgress progress_;
};

} // namespace hostio
