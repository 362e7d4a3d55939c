#include "platform/base/host.h"

namespace platform {

namespace {

// Stands in until a front end attaches its host, and for the companion tools: the clock never
// moves, no key is ever typed and every output is dropped. It counts as redirected, so the
// exit sequence never waits on it.
class QuietHost final : public Host {
  public:
    double clockSeconds() override { return 0; }
    void idle(IdleReason, double) override {}
    void pumpKeys() override {}
    void keyWaitBegins() override {}
    void exitBegins() override {}
    void frameReady(const Display&, FrameUrgency) override {}
    void consoleOutput(std::string_view) override {}
    void speakerEvent(const SpeakerEvent&) override {}
    void toneRequested(double, int, float, int) override {}
    bool consoleRedirected() override { return true; }
};

QuietHost quietHost;
Host* attached = nullptr;

} // namespace

void attachHost(Host& host) {
    attached = &host;
}

void detachHost() {
    attached = nullptr;
}

Host& host() {
    return attached ? *attached : quietHost;
}

} // namespace platform
