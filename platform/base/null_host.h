#pragma once
// The null host: a complete Host that types no key and drops every output. Its clock is
// virtual and moves only when the machine waits for time, so a tone wait ends at once. It
// stands in until a front end attaches its host, and serves the tools, the tests and the
// benchmarks; override what a use needs.

#include "platform/base/host.h"

namespace platform {

class NullHost : public Host {
  public:
    double clockSeconds() override { return clockSeconds_; }
    // A wait for time moves the clock to its end (a wait for a key never ends on this host:
    // no key is ever typed).
    void idle(IdleReason reason, double untilSeconds) override;
    void pumpKeys() override {}
    void keyWaitBegins(const Display&) override {}
    void exitBegins(const Display&) override {}
    void frameReady(const Display&, FrameUrgency) override {}
    void consoleOutput(std::string_view) override {}
    void speakerEvent(const SpeakerEvent&) override {}
    void toneRequested(double, int, float, int) override {}
    // Redirected, so the exit sequence never waits on it.
    bool consoleRedirected() override { return true; }

    // Sets the machine time (a test may move it either way).
    void setClockSeconds(double seconds) { clockSeconds_ = seconds; }

  private:
    double clockSeconds_ = 0;
};

} // namespace platform
