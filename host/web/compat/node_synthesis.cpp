// The node build's recording synthesis beside the program (host/web/compat/node_synthesis.js):
// the program's thread hands a recording's orders over and writes the blocks that come back;
// node's main thread, running a second instance of this same program, carries the orders out
// on a synthesis of its own, the same code on the same orders, so the samples are the same.

#include "audio/square_synth.h"
#include "host/common/wav_recorder.h"

#include <emscripten.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

// The main thread's side: one synthesis for each recording, and the block it renders into.
struct Beside {
    audio::SquareSynth synth;
    std::vector<std::int16_t> block;
};

} // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE void* pelundo3_beside_create(int blockSamples) {
    auto* beside = new Beside;
    beside->block.resize(static_cast<std::size_t>(blockSamples));
    return beside;
}

EMSCRIPTEN_KEEPALIVE void pelundo3_beside_apply(void* beside, double timeSeconds,
                                                double frequencyHz, int cancelLater) {
    static_cast<Beside*>(beside)->synth.apply(
        platform::SpeakerEvent{timeSeconds, frequencyHz, cancelLater != 0});
}

// Renders the next count samples (at most the block's size) and gives where they are.
EMSCRIPTEN_KEEPALIVE const std::int16_t* pelundo3_beside_render(void* beside, int count) {
    auto& b = *static_cast<Beside*>(beside);
    b.synth.render(b.block.data(), static_cast<std::size_t>(count));
    return b.block.data();
}

EMSCRIPTEN_KEEPALIVE void pelundo3_beside_destroy(void* beside) {
    delete static_cast<Beside*>(beside);
}

} // extern "C"

// The program's thread's side: the channel to the main thread (Module.pelundo3Beside).
EM_JS(int, pelundo3_beside_open, (int blockSamples),
      { return Module['pelundo3Beside'] ? Module['pelundo3Beside'].open(blockSamples) : -1; });
EM_JS(void, pelundo3_beside_give_event,
      (int id, double timeSeconds, double frequencyHz, int cancelLater),
      { Module['pelundo3Beside'].apply(id, timeSeconds, frequencyHz, cancelLater); });
EM_JS(void, pelundo3_beside_give_render, (int id, double totalSamples),
      { Module['pelundo3Beside'].render(id, totalSamples); });
EM_JS(int, pelundo3_beside_take, (int id, std::int16_t* samples, int wait),
      { return Module['pelundo3Beside'].take(id, samples, wait); });
EM_JS(void, pelundo3_beside_close, (int id), { Module['pelundo3Beside'].close(id); });

namespace {

class NodeSynthesisBeside : public hostio::SynthesisBeside {
  public:
    explicit NodeSynthesisBeside(int id) : id_(id) {}
    ~NodeSynthesisBeside() override { pelundo3_beside_close(id_); }
    void apply(const platform::SpeakerEvent& event) override {
        pelundo3_beside_give_event(id_, event.timeSeconds, event.frequencyHz,
                                   event.cancelLater ? 1 : 0);
    }
    void renderTo(std::uint64_t totalSamples) override {
        pelundo3_beside_give_render(id_, static_cast<double>(totalSamples));
    }
    long take(std::int16_t* samples, bool wait, bool& endsRequest) override {
        int got = pelundo3_beside_take(id_, samples, wait ? 1 : 0);
        if (got < 0)
            return -1;
        endsRequest = (got & 1) != 0;
        return got >> 1;
    }

  private:
    int id_;
};

std::unique_ptr<hostio::SynthesisBeside> startBeside(std::size_t blockSamples) {
    int id = pelundo3_beside_open(static_cast<int>(blockSamples));
    if (id < 0)
        return nullptr;
    return std::make_unique<NodeSynthesisBeside>(id);
}

[[maybe_unused]] const bool installed = (hostio::setSynthesisBeside(startBeside), true);

} // namespace
