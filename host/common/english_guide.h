#pragma once
// The English guide: what the program is asking right now, in English, and which keys answer
// it. The program's own texts stay Italian on the emulated screen; a front end shows the guide
// beside it (the page's panel, the window's help overlay). The guide follows the program from
// what every host sees anyway (console output, key waits, tiles), so it never changes a run.

#include <cstdint>
#include <string>
#include <string_view>

namespace hostio {

// The keys that answer a step, for an on-screen keypad.
enum class GuideKeys {
    None,     // nothing to type (the program is busy)
    Digits,   // a whole number: 0-9, Backspace, Enter
    Number,   // any number: 0-9, "-", ".", Backspace, Enter
    Letters,  // one of two letters (GuideStep::letters), Backspace, Enter
    AnyKey,   // a key wait: any key goes on
    Playback, // the live keys: + - * 0-9 /
};

struct GuideStep {
    std::string_view id;      // a stable name for the step ("mode", "silence", "playing", ...)
    std::string_view italian; // the program's text that asks it (CP437), empty for silent waits
    std::string_view english; // what it says and what to do, in plain English
    GuideKeys keys;
    std::string_view letters; // the two letters of a choice, else empty
};

// The English help for the keys the program takes while it plays.
std::string_view englishPlaybackHelp();

class EnglishGuide {
  public:
    EnglishGuide();

    // Text the program wrote (code page 437, as Host::consoleOutput has it).
    void consoleOutput(std::string_view cp437);
    // The program's waitForKey or its exit wait began.
    void keyWaitBegins();
    // A tile of the scan began.
    void tileBegins();

    const GuideStep& step() const { return *step_; }
    // The answer just given was refused and the question is asked again.
    bool answerRefused() const { return refused_; }
    // Grows by one whenever step() or answerRefused() changes, so that a host redraws only then.
    std::uint64_t changes() const { return changes_; }

  private:
    void enter(const GuideStep& step);

    const GuideStep* step_;
    std::string tail_; // the last bytes of console output, long enough for every text matched
    int keyWaitsInStep_ = 0;
    bool refused_ = false;
    std::uint64_t changes_ = 0;
};

} // namespace hostio
