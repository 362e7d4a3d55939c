#include "audio/square_synth.h"

#include "audio/band_limited_step.h"
#include "audio/dc_blocker.h"
#include "audio/level_samples.h"
#include "audio/wide_integration.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace audio {

namespace {

using Step = BandLimitedStep;

// Peak of the square wave. The DC blocker can at most double a level and the band-limited
// edges overshoot by a few per cent, so the output stays below full scale.
constexpr float waveLevel = 11000.0f;
// A fundamental at or above this is above hearing and above the passband: the tone plays as
// silence.
constexpr double highestAudibleHz = 20000.0;
// Corner of the DC-blocking high-pass.
constexpr double dcBlockerHz = 5.0;
// Below this the blocker's residue is taken as settled: it would round to 0 for ever after.
constexpr float settledLevel = 1.0f / 64.0f;
// Samples integrated per pass; the delta buffer holds a pass plus a step's reach.
constexpr std::size_t passSamples = 4096;

struct PendingChange {
    double positionSamples;
    double frequencyHz;
};

// The changes not yet placed, oldest first. The audio callback applies and places them, so
// in the steady state (the speaker queues at most two tones ahead) this never allocates: the
// storage is reserved up front and reused. A caller that applies a long schedule before
// rendering only makes it grow.
class PendingChanges {
  public:
    PendingChanges() { items_.reserve(256); }
    bool empty() const { return first_ == items_.size(); }
    const PendingChange& front() const { return items_[first_]; }
    const PendingChange& back() const { return items_.back(); }
    void pop_front() {
        if (++first_ == items_.size())
            clear();
    }
    void pop_back() {
        items_.pop_back();
        if (first_ == items_.size())
            clear();
    }
    void push_back(const PendingChange& change) {
        if (first_ > 0 && items_.size() == items_.capacity()) {
            items_.erase(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(first_));
            first_ = 0;
        }
        items_.push_back(change);
    }

  private:
    void clear() {
        items_.clear(); // keeps the storage
        first_ = 0;
    }
    std::vector<PendingChange> items_;
    std::size_t first_ = 0;
};

constexpr std::size_t groupSamples = DcBlocker::groupSamples;
static_assert(SquareSynth::placedAheadSamples == Step::leadSamples + groupSamples - 1);
constexpr std::size_t deltaSamples = passSamples + Step::taps + groupSamples;

} // namespace

struct SquareSynth::State {
    int sampleRateHz = defaultSampleRateHz;
    const Step* step = &Step::instance();
    DcBlocker blocker{1.0};

    // Samples are integrated in whole groups from sample 0 on, so that the output does not
    // depend on how the caller splits its requests. The levels of integrated samples not yet
    // handed out wait in held[heldFirst..groupSamples).
    std::uint64_t renderedSamples = 0;
    std::uint64_t integratedSamples = 0;
    std::array<float, groupSamples> held{};
    std::size_t heldFirst = groupSamples;

    // Changes not yet placed, in order.
    PendingChanges pending;
    // Everything before this sample position has been placed into the deltas; a change for an
    // earlier position is placed here instead.
    double placedUntil = 0;

    // The wave being placed: edge k lies at waveStart + k x halfPeriod; nextEdge is the first
    // not yet placed. level is the output level after the last placed edge (-1, 0 or +1).
    bool waveActive = false;
    double waveStartSamples = 0;
    double halfPeriodSamples = 0;
    std::uint64_t nextEdge = 0;
    int level = 0;

    // deltas[i] belongs to sample integratedSamples + i; from dirtyEnd on they are all 0.
    std::vector<float> deltas = std::vector<float>(deltaSamples, 0.0f);
    // The levels render() makes samples, a pass at a time.
    std::vector<float> levels = std::vector<float>(passSamples);
    std::size_t dirtyEnd = 0;
    float blockerOutput = 0;
    // Integrated a whole group to a vector (wide_integration.h) where the processor can.
    bool wide = wideIntegrationAvailable();

    void placeStep(double positionSamples, int height);
    void placeWaveEdges(double beforeSamples);
    void placeChange(double positionSamples, double frequencyHz);
    void placeUntil(double limitSamples);
    // Integrates the levels of count samples (a multiple of groupSamples, at most
    // passSamples) into out; returns where the exact silence (levels of 0) begins, or count.
    // The silence's levels are written only when fillSilence.
    std::size_t integrate(float* out, std::size_t count, bool fillSilence);
    // renderLevels(), the exact silence of whole passes written into out only when
    // fillSilence (render() makes samples of the levels before it alone).
    std::size_t renderLevels(float* out, std::size_t count, bool fillSilence);
    // The same, a group at a time in two halves (integrate() without the wide form), up to
    // the exact silence; returns where that begins.
    std::size_t integrateNarrow(float* out, std::size_t count);
};

void SquareSynth::State::placeStep(double positionSamples, int height) {
    if (height == 0)
        return;
    // Positions are never negative, so truncation is the floor.
    auto whole = static_cast<std::uint64_t>(positionSamples);
    double fraction = positionSamples - static_cast<double>(whole);
    float scaled = waveLevel * static_cast<float>(height);
    if (whole >= integratedSamples + Step::leadSamples) {
        auto offset = static_cast<std::size_t>(whole - Step::leadSamples - integratedSamples);
        step->add(deltas.data() + offset, fraction, scaled);
        dirtyEnd = std::max(dirtyEnd, offset + Step::taps);
        return;
    }
    // Only a step in the first samples of all can reach before sample 0: its earlier deltas
    // are gathered into sample 0, so that the step keeps its full height.
    std::array<float, Step::taps> local{};
    step->add(local.data(), fraction, scaled);
    auto skipped = static_cast<std::size_t>(integratedSamples + Step::leadSamples - whole);
    for (std::size_t j = 0; j < Step::taps; ++j)
        deltas[j > skipped ? j - skipped : 0] += local[j];
    dirtyEnd = std::max(dirtyEnd, Step::taps - skipped);
}

void SquareSynth::State::placeWaveEdges(double beforeSamples) {
    if (!waveActive)
        return;
    for (;;) {
        double position = waveStartSamples + static_cast<double>(nextEdge) * halfPeriodSamples;
        if (position >= beforeSamples)
            return;
        int target = (nextEdge % 2 == 0) ? 1 : -1;
        placeStep(position, target - level);
        level = target;
        ++nextEdge;
    }
}

void SquareSynth::State::placeChange(double positionSamples, double frequencyHz) {
    placeWaveEdges(positionSamples);
    bool audible = frequencyHz > 0 && frequencyHz < highestAudibleHz;
    int target = audible ? 1 : 0;
    placeStep(positionSamples, target - level);
    level = target;
    waveActive = audible;
    if (audible) {
        waveStartSamples = positionSamples;
        halfPeriodSamples = sampleRateHz / (2.0 * frequencyHz);
        nextEdge = 1;
    }
}

void SquareSynth::State::placeUntil(double limitSamples) {
    while (!pending.empty()) {
        double position = std::max(pending.front().positionSamples, placedUntil);
        if (position >= limitSamples)
            break;
        placeChange(position, pending.front().frequencyHz);
        placedUntil = position;
        pending.pop_front();
    }
    placeWaveEdges(limitSamples);
    placedUntil = std::max(placedUntil, limitSamples);
}

std::size_t SquareSynth::State::integrate(float* out, std::size_t count, bool fillSilence) {
    std::size_t sounding = wide ? integrateWide(blocker, blockerOutput, settledLevel, deltas.data(),
                                                dirtyEnd, out, count)
                                : integrateNarrow(out, count);
    if (fillSilence)
        std::fill(out + sounding, out + count, 0.0f);

    // Move the deltas that belong to later samples to the front.
    std::size_t keep = dirtyEnd > count ? dirtyEnd - count : 0;
    if (keep > 0)
        std::memmove(deltas.data(), deltas.data() + count, keep * sizeof(float));
    std::fill(deltas.begin() + static_cast<std::ptrdiff_t>(keep),
              deltas.begin() + static_cast<std::ptrdiff_t>(std::max(dirtyEnd, keep)), 0.0f);
    dirtyEnd = keep;
    return sounding;
}

std::size_t SquareSynth::State::integrateNarrow(float* out, std::size_t count) {
    const float* const first = deltas.data();
    const std::size_t deltasEnd = dirtyEnd;
    // A copy no store can reach, so that its powers stay in registers through the loop.
    const DcBlocker filter = blocker;
    DcBlocker::Level y = DcBlocker::levelOf(blockerOutput);
    std::size_t sounding = count; // from here on, exact silence
    for (std::size_t n = 0; n < count; n += groupSamples) {
        const float* d = first + n;
        if (std::fabs(DcBlocker::valueOf(y)) < settledLevel) {
            if (n >= deltasEnd) {
                // Settled and nothing more to come in this pass: exact silence.
                y = DcBlocker::levelOf(0);
                sounding = n;
                break;
            }
            if (std::all_of(d, d + groupSamples, [](float delta) { return delta == 0; }))
                y = DcBlocker::levelOf(0);
        }
        y = filter.group(y, d, out + n);
    }
    blockerOutput = DcBlocker::valueOf(y);
    return sounding;
}

SquareSynth::SquareSynth(int sampleRateHz) : state_(std::make_unique<State>()) {
    state_->sampleRateHz = sampleRateHz;
    state_->blocker = DcBlocker(std::exp(-2.0 * std::numbers::pi * dcBlockerHz / sampleRateHz));
}

SquareSynth::~SquareSynth() = default;

void SquareSynth::apply(const platform::SpeakerEvent& event) {
    double position = event.timeSeconds * state_->sampleRateHz;
    if (!(position >= 0))
        position = 0; // negative or not a number: at once
    auto& pending = state_->pending;
    if (event.cancelLater) {
        while (!pending.empty() && pending.back().positionSamples > position)
            pending.pop_back();
    } else if (!pending.empty()) {
        position = std::max(position, pending.back().positionSamples); // keeps the order
    }
    pending.push_back(PendingChange{position, event.frequencyHz});
}

void SquareSynth::render(std::int16_t* out, std::size_t count) {
    State& s = *state_;
    while (count > 0) {
        std::size_t piece = std::min(count, passSamples);
        // The exact silence's levels are 0, and so are its samples.
        std::size_t sounding = s.renderLevels(s.levels.data(), piece, false);
        levelsToSamples(s.levels.data(), out, sounding, s.wide);
        std::memset(out + sounding, 0, (piece - sounding) * sizeof *out);
        out += piece;
        count -= piece;
    }
}

std::size_t SquareSynth::renderLevels(float* out, std::size_t count) {
    return state_->renderLevels(out, count, true);
}

std::size_t SquareSynth::State::renderLevels(float* out, std::size_t count, bool fillSilence) {
    State& s = *this;
    float* const first = out;
    // out[0..sounding) may sound and the rest is exact silence; out[0..written) holds its
    // levels, the silence after it not yet written (only without fillSilence).
    std::size_t sounding = 0, written = 0;
    auto soundsFrom = [&](std::size_t at) {
        std::fill(first + written, first + std::max(written, at), 0.0f);
    };
    auto handOut = [&](std::size_t available) {
        std::size_t taken = std::min(count, available);
        if (taken == 0)
            return;
        soundsFrom(static_cast<std::size_t>(out - first));
        std::memcpy(out, s.held.data() + s.heldFirst, taken * sizeof *out);
        s.heldFirst += taken;
        s.renderedSamples += taken;
        out += taken;
        count -= taken;
        sounding = written = static_cast<std::size_t>(out - first);
    };
    handOut(groupSamples - s.heldFirst);
    while (count > 0) {
        std::size_t pass = std::min(count / groupSamples * groupSamples, passSamples);
        float* target = out;
        if (pass == 0) {
            // Fewer samples than a group: integrate a whole group and hold the rest back.
            pass = groupSamples;
            target = s.held.data();
        }
        // A sample is final once every step centred up to leadSamples after it is placed.
        s.placeUntil(static_cast<double>(s.integratedSamples + pass) + Step::leadSamples);
        // The group held back is handed out whole, silence and all.
        const bool fill = fillSilence || target != out;
        const std::size_t passSounding = s.integrate(target, pass, fill);
        s.integratedSamples += pass;
        if (target == out) {
            const auto at = static_cast<std::size_t>(out - first);
            if (passSounding > 0) {
                soundsFrom(at);
                sounding = at + passSounding;
                written = sounding;
            }
            if (fill)
                written = at + pass;
            s.renderedSamples += pass;
            out += pass;
            count -= pass;
        } else {
            s.heldFirst = 0;
            handOut(groupSamples);
        }
    }
    return sounding;
}

std::uint64_t SquareSynth::renderedSamples() const {
    return state_->renderedSamples;
}

double SquareSynth::placedUntilSamples() const {
    return state_->placedUntil;
}

void SquareSynth::setWideVectors(bool allowed) {
    state_->wide = allowed && wideIntegrationAvailable();
}

int SquareSynth::sampleRateHz() const {
    return state_->sampleRateHz;
}

} // namespace audio
