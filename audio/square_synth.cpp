#include "audio/square_synth.h"

#include "audio/band_limited_step.h"
#include "audio/dc_blocker.h"
#include "audio/synth_workers.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <numbers>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
// A render of this many samples or more at once is integrated in passes of up to
// largePassSamples, split across the worker threads in blocks of blockSamples.
constexpr std::size_t largePassSamples = 65536;
constexpr std::size_t blockSamples = 4096;
static_assert(largePassSamples % blockSamples == 0);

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
constexpr std::size_t largeDeltaSamples = largePassSamples + Step::taps + groupSamples;
constexpr std::size_t blockGroups = blockSamples / groupSamples;
constexpr std::size_t largePassGroups = largePassSamples / groupSamples;
constexpr std::size_t largePassBlocks = largePassSamples / blockSamples;

// Worker threads by default: a few, and none on a machine with one or two cores.
int defaultWorkerThreads() {
#if defined(__EMSCRIPTEN__)
    return 0;
#else
    unsigned cores = std::thread::hardware_concurrency();
    return cores > 2 ? static_cast<int>(std::min(3u, cores - 1)) : 0;
#endif
}

} // namespace

// True when the group's 8 deltas are all 0 (either sign).
bool allZero(const float* deltas) {
#if defined(__SSE2__)
    const __m128 zero = _mm_setzero_ps();
    return _mm_movemask_ps(_mm_or_ps(_mm_cmpneq_ps(_mm_loadu_ps(deltas), zero),
                                     _mm_cmpneq_ps(_mm_loadu_ps(deltas + 4), zero))) == 0;
#else
    return std::all_of(deltas, deltas + groupSamples, [](float delta) { return delta == 0; });
#endif
}

// One large pass integrated by the caller and the worker threads together, with the same
// single-precision operations in the same order as a pass of integrate(), so the same
// samples:
// 1. (any thread) each block's groups: their own parts (stored in place over their deltas),
//    the last level of each and whether all its deltas are 0;
// 2. (the caller, block after block as their own parts are done) the chain of levels from
//    group to group, with the same settling to silence;
// 3. (any thread, each block once its chain is done) the levels and samples, and the block's
//    deltas cleared.
// Groups past the last delta have own parts of exact zeros: they are neither computed nor
// cleared. Blocks are claimed in order through counters, so whoever is free takes the next
// one and a worker that wakes late finds nothing left and leaves.
class ParallelPass : public SynthWorkers::Job {
  public:
    explicit ParallelPass(const DcBlocker& filter) : filter_(filter) {}

    // Integrates count samples (a multiple of groupSamples) into out, with the workers that
    // join in; returns the level after them.
    float integrate(SynthWorkers& workers, float* deltas, std::size_t deltasEnd, std::int16_t* out,
                    std::size_t count, float levelBefore) {
        deltas_ = deltas;
        deltasEnd_ = deltasEnd;
        out_ = out;
        groups_ = count / groupSamples;
        blocks_ = (groups_ + blockGroups - 1) / blockGroups;
        ownGroups_ = std::min(groups_, (deltasEnd + groupSamples - 1) / groupSamples);
        ownBlocks_ = (ownGroups_ + blockGroups - 1) / blockGroups;
        nextOwn_.store(0);
        nextFinish_.store(0);
        finished_.store(0);
        chained_.store(0);
        soundingGroups_.store(groups_);
        for (std::size_t b = 0; b < blocks_; ++b)
            ownDone_[b].store(b >= ownBlocks_);
        workers.open();
        float levelAfter = chain(levelBefore);
        while (claimOwn()) { // left after a silence that needed no more of them
        }
        while (claimFinish(false)) {
        }
        std::uint32_t spins = 0;
        while (finished_.load(std::memory_order_acquire) != blocks_)
            SynthWorkers::pause(spins);
        workers.close();
        return levelAfter;
    }

    void work() override {
        while (claimOwn()) {
        }
        while (claimFinish(true)) {
        }
    }

  private:
    // The caller's share: the levels before every group, block after block.
    float chain(float levelBefore) {
        // A copy no store can reach, so that its powers stay in registers through the loop.
        const DcBlocker filter = filter_;
        DcBlocker::Level y = DcBlocker::levelOf(levelBefore);
        std::uint32_t spins = 0;
        for (std::size_t b = 0; b < blocks_; ++b) {
            while (!ownDone_[b].load(std::memory_order_acquire)) {
                if (!claimOwn())
                    SynthWorkers::pause(spins);
            }
            const std::size_t end = std::min(groups_, (b + 1) * blockGroups);
            for (std::size_t g = b * blockGroups; g < end; ++g) {
                const bool own = g < ownGroups_;
                if (std::fabs(DcBlocker::valueOf(y)) < settledLevel) {
                    if (g * groupSamples >= deltasEnd_) {
                        // Settled and nothing more to come in this pass: exact silence.
                        soundingGroups_.store(g, std::memory_order_relaxed);
                        chained_.store(blocks_, std::memory_order_release);
                        return 0;
                    }
                    if (!own || allZero_[g])
                        y = DcBlocker::levelOf(0);
                }
                before_[g] = DcBlocker::valueOf(y);
                y = filter.next(y, own ? lasts_[g] : 0.0f);
            }
            chained_.store(b + 1, std::memory_order_release);
        }
        return DcBlocker::valueOf(y);
    }

    bool claimOwn() {
        std::size_t b = nextOwn_.fetch_add(1);
        if (b >= ownBlocks_)
            return false;
        const DcBlocker filter = filter_;
        const std::size_t end = std::min(ownGroups_, (b + 1) * blockGroups);
        for (std::size_t g = b * blockGroups; g < end; ++g) {
            float* d = deltas_ + g * groupSamples;
            allZero_[g] = allZero(d);
            const DcBlocker::Own own = filter.ownOf(d);
            own.store(d);
            lasts_[g] = own.last();
        }
        ownDone_[b].store(true, std::memory_order_release);
        return true;
    }

    // Claims the next block to finish, and waits for its own parts and, when asked to, its
    // chain (a worker may be ahead of the caller's chain; the caller has done it all).
    bool claimFinish(bool waitForChain) {
        std::size_t b = nextFinish_.fetch_add(1);
        if (b >= blocks_)
            return false;
        std::uint32_t spins = 0;
        while (!ownDone_[b].load(std::memory_order_acquire) ||
               (waitForChain && chained_.load(std::memory_order_acquire) <= b))
            SynthWorkers::pause(spins);
        const DcBlocker filter = filter_;
        const std::size_t sounding = soundingGroups_.load(std::memory_order_relaxed);
        const std::size_t first = b * blockGroups;
        const std::size_t end = std::min(groups_, (b + 1) * blockGroups);
        float levels[groupSamples];
        for (std::size_t g = first; g < std::min(end, sounding); ++g) {
            const float* d = deltas_ + g * groupSamples; // 0 past the own parts
            filter.levelsOf(DcBlocker::levelOf(before_[g]), DcBlocker::Own::load(d), levels);
            DcBlocker::toSamples(levels, out_ + g * groupSamples);
        }
        if (sounding < end) {
            std::size_t from = std::max(first, sounding);
            std::memset(out_ + from * groupSamples, 0, (end - from) * groupSamples * sizeof *out_);
        }
        const std::size_t ownEnd = std::min(end, ownGroups_);
        if (first < ownEnd)
            std::fill(deltas_ + first * groupSamples, deltas_ + ownEnd * groupSamples, 0.0f);
        finished_.fetch_add(1, std::memory_order_release);
        return true;
    }

    const DcBlocker& filter_;
    float* deltas_ = nullptr;
    std::size_t deltasEnd_ = 0;
    std::int16_t* out_ = nullptr;
    std::size_t groups_ = 0, blocks_ = 0;
    std::size_t ownGroups_ = 0, ownBlocks_ = 0; // the groups that have deltas, their blocks
    // Each counter on a cache line of its own, as the threads write them at once.
    alignas(64) std::atomic<std::size_t> nextOwn_{0};
    alignas(64) std::atomic<std::size_t> nextFinish_{0};
    alignas(64) std::atomic<std::size_t> finished_{0};
    alignas(64) std::atomic<std::size_t> chained_{0};
    alignas(64) std::atomic<std::size_t> soundingGroups_{0}; // from this group on, silence
    alignas(64) std::array<std::atomic<bool>, largePassBlocks> ownDone_{};
    alignas(64) std::array<float, largePassGroups> lasts_{};
    std::array<float, largePassGroups> before_{}; // the level before each group
    std::array<bool, largePassGroups> allZero_{};
};

struct SquareSynth::State {
    int sampleRateHz = defaultSampleRateHz;
    const Step* step = &Step::instance();
    DcBlocker blocker{1.0};

    // Samples are integrated in whole groups from sample 0 on, so that the output does not
    // depend on how the caller splits its requests. Integrated samples not yet handed out
    // wait in held[heldFirst..groupSamples).
    std::uint64_t renderedSamples = 0;
    std::uint64_t integratedSamples = 0;
    std::array<std::int16_t, groupSamples> held{};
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
    // The levels of the pass being integrated, before they become samples.
    std::vector<float> levels = std::vector<float>(passSamples);
    std::size_t dirtyEnd = 0;
    float blockerOutput = 0;

    // Large renders: the worker threads wanted, and once the first large render has started
    // them, the threads and their pass.
    int workerThreads = defaultWorkerThreads();
    std::unique_ptr<ParallelPass> parallel;
    std::unique_ptr<SynthWorkers> workers;

    void placeStep(double positionSamples, int height);
    void placeWaveEdges(double beforeSamples);
    void placeChange(double positionSamples, double frequencyHz);
    void placeUntil(double limitSamples);
    // Integrates count samples (a multiple of groupSamples, at most passSamples) into out.
    void integrate(std::int16_t* out, std::size_t count);
    // The same for up to largePassSamples, with the worker threads.
    void integrateInParallel(std::int16_t* out, std::size_t count);
    // The most samples one pass may integrate when count are asked for at once.
    std::size_t passLimit(std::size_t count);
    // Moves the deltas that belong to samples after the count just integrated to the front.
    void dropIntegrated(std::size_t count);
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

void SquareSynth::State::integrate(std::int16_t* out, std::size_t count) {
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
        y = filter.group(y, d, levels.data() + n);
    }
    blockerOutput = DcBlocker::valueOf(y);
    for (std::size_t n = 0; n < sounding; n += groupSamples)
        DcBlocker::toSamples(levels.data() + n, out + n);
    std::memset(out + sounding, 0, (count - sounding) * sizeof *out);
    dropIntegrated(count);
}

std::size_t SquareSynth::State::passLimit(std::size_t count) {
    if (count < 2 * blockSamples || workerThreads <= 0)
        return passSamples;
    if (!workers) {
        deltas.resize(largeDeltaSamples, 0.0f); // the new deltas are 0, as the rest past dirtyEnd
        parallel = std::make_unique<ParallelPass>(blocker);
        workers = std::make_unique<SynthWorkers>(workerThreads, *parallel);
    }
    return largePassSamples;
}

void SquareSynth::State::integrateInParallel(std::int16_t* out, std::size_t count) {
    if (dirtyEnd == 0 && std::fabs(blockerOutput) < settledLevel) {
        // Settled, and nothing to come in this pass: exact silence, as integrate() gives.
        blockerOutput = 0;
        std::memset(out, 0, count * sizeof *out);
        return;
    }
    blockerOutput =
        parallel->integrate(*workers, deltas.data(), dirtyEnd, out, count, blockerOutput);
    dropIntegrated(count);
}

void SquareSynth::State::dropIntegrated(std::size_t count) {
    std::size_t keep = dirtyEnd > count ? dirtyEnd - count : 0;
    if (keep > 0)
        std::memmove(deltas.data(), deltas.data() + count, keep * sizeof(float));
    std::fill(deltas.begin() + static_cast<std::ptrdiff_t>(keep),
              deltas.begin() + static_cast<std::ptrdiff_t>(std::max(dirtyEnd, keep)), 0.0f);
    dirtyEnd = keep;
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
    auto handOut = [&](std::size_t available) {
        std::size_t taken = std::min(count, available);
        if (taken == 0)
            return;
        std::memcpy(out, s.held.data() + s.heldFirst, taken * sizeof *out);
        s.heldFirst += taken;
        s.renderedSamples += taken;
        out += taken;
        count -= taken;
    };
    handOut(groupSamples - s.heldFirst);
    while (count > 0) {
        std::size_t pass = std::min(count / groupSamples * groupSamples, s.passLimit(count));
        std::int16_t* target = out;
        if (pass == 0) {
            // Fewer samples than a group: integrate a whole group and hold the rest back.
            pass = groupSamples;
            target = s.held.data();
        }
        // A sample is final once every step centred up to leadSamples after it is placed.
        s.placeUntil(static_cast<double>(s.integratedSamples + pass) + Step::leadSamples);
        if (pass > passSamples)
            s.integrateInParallel(target, pass);
        else
            s.integrate(target, pass);
        s.integratedSamples += pass;
        if (target == out) {
            s.renderedSamples += pass;
            out += pass;
            count -= pass;
        } else {
            s.heldFirst = 0;
            handOut(groupSamples);
        }
    }
}

std::uint64_t SquareSynth::renderedSamples() const {
    return state_->renderedSamples;
}

double SquareSynth::placedUntilSamples() const {
    return state_->placedUntil;
}

void SquareSynth::setWorkerThreads(int count) {
    State& s = *state_;
    s.workers.reset();
    s.parallel.reset();
#if defined(__EMSCRIPTEN__)
    count = 0;
#endif
    s.workerThreads = std::max(0, count);
}

int SquareSynth::sampleRateHz() const {
    return state_->sampleRateHz;
}

} // namespace audio
