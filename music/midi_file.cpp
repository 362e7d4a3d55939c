/*
 * Turns timed tones into the bytes of a two-track MIDI file. midiFileBytes converts seconds to
 * absolute ticks and frequencies to a note plus bend, and gives them to one TrackBuilder per
 * track. The builder stores each event as the distance from the one before, so events must be
 * added in time order. Both tracks are closed at the same end tick and appended after the file
 * header.
 */
#include "music/midi_file.h"

#include <algorithm>
#include <cmath>

namespace music {

namespace {

constexpr int channel = 0;
constexpr int velocity = 96;

// One track's events, each at an absolute tick in order of writing.
class TrackBuilder {
  public:
    void event(std::int64_t tick, std::initializer_list<std::uint8_t> bytes) {
        tick = std::max(tick, lastTick_); // never back in time
        writeVariableLength(static_cast<std::uint64_t>(tick - lastTick_));
        lastTick_ = tick;
        data_.insert(data_.end(), bytes);
    }
    // The event call writes the delta and type; the length and the text must follow it directly.
    void meta(std::int64_t tick, std::uint8_t type, const std::string& text) {
        event(tick, {0xFF, type});
        writeVariableLength(text.size());
        data_.insert(data_.end(), text.begin(), text.end());
    }
    // Appends the finished chunk ("MTrk", length, events, end of track at endTick).
    void appendTo(std::vector<std::uint8_t>& out, std::int64_t endTick) {
        // The end event goes in before the size is taken, because the chunk length counts it. It
        // changes data_, so a builder is appended once.
        event(endTick, {0xFF, 0x2F, 0x00});
        out.insert(out.end(), {'M', 'T', 'r', 'k'});
        auto size = static_cast<std::uint32_t>(data_.size());
        out.insert(out.end(),
                   {static_cast<std::uint8_t>(size >> 24), static_cast<std::uint8_t>(size >> 16),
                    static_cast<std::uint8_t>(size >> 8), static_cast<std::uint8_t>(size)});
        out.insert(out.end(), data_.begin(), data_.end());
    }

  private:
    // Collects seven-bit groups from the lowest up, then writes them in reverse with the high bit
    // set on all but the last: 200 becomes 0x81 0x48. Ten bytes are enough for 64 bits.
    void writeVariableLength(std::uint64_t value) {
        std::uint8_t bytes[10];
        int count = 0;
        bytes[count++] = value & 0x7F;
        while (value >>= 7)
            bytes[count++] = static_cast<std::uint8_t>(0x80 | (value & 0x7F));
        while (count > 0)
            data_.push_back(bytes[--count]);
    }
    std::vector<std::uint8_t> data_;
    std::int64_t lastTick_ = 0;
};

std::uint8_t byte(int value) {
    return static_cast<std::uint8_t>(value);
}

} // namespace

std::optional<MidiPitch> midiPitchOf(double frequencyHz) {
    // Written as a negated test so that NaN is refused along with zero and negative values.
    if (!(frequencyHz > 0))
        return std::nullopt;
    double exactNote = 69.0 + 12.0 * std::log2(frequencyHz / 440.0);
    double note = std::round(exactNote);
    if (note < 0 || note > 127)
        return std::nullopt;
    // 450 Hz lies 0.389 semitone above note 69, which gives 1594 steps and a bend of 9786.
    // Rounding leaves at most half a semitone, or 2048 steps.
    double bendSteps = (exactNote - note) / midiBendRangeSemitones * 8192.0;
    int bend = std::clamp(8192 + static_cast<int>(std::lround(bendSteps)), 0, 16383);
    return MidiPitch{static_cast<int>(note), bend};
}

std::int64_t midiTickOf(double seconds) {
    // Negative times become tick 0; 0.25 s becomes tick 480.
    return std::llround(std::max(seconds, 0.0) * midiTicksPerSecond);
}

std::vector<std::uint8_t> midiFileBytes(const MidiPiece& piece) {
    std::int64_t endTick = midiTickOf(piece.endSeconds);
    // Keeps the end of the track from falling before the last tone's end when endSeconds is too
    // small.
    if (!piece.tones.empty())
        endTick = std::max(endTick, midiTickOf(piece.tones.back().endSeconds));

    TrackBuilder tempo;
    tempo.meta(0, 0x03, piece.trackName);
    // The tempo takes three bytes, high byte first: 500000 is 07 A1 20.
    tempo.event(0, {0xFF, 0x51, 0x03, byte(midiMicrosecondsPerBeat >> 16),
                    byte(midiMicrosecondsPerBeat >> 8), byte(midiMicrosecondsPerBeat)});
    tempo.event(0, {0xFF, 0x58, 0x04, 4, 2, 24, 8}); // 4/4
    for (const MidiMark& mark : piece.marks)
        tempo.meta(midiTickOf(mark.timeSeconds), 0x06, mark.text);

    TrackBuilder music;
    const std::uint8_t control = byte(0xB0 | channel);
    music.meta(0, 0x03, piece.trackName);
    music.event(0, {byte(0xC0 | channel), byte(midiSquareLeadProgram)});
    // Pitch-bend range (registered parameter 0), then the null parameter.
    music.event(0, {control, 101, 0});
    music.event(0, {control, 100, 0});
    music.event(0, {control, 6, byte(midiBendRangeSemitones)});
    music.event(0, {control, 38, 0});
    music.event(0, {control, 101, 127});
    music.event(0, {control, 100, 127});
    // No real bend is -1, so the first tone that sounds always writes its bend.
    int lastBend = -1;
    for (const PlayedTone& tone : piece.tones) {
        std::optional<MidiPitch> pitch = midiPitchOf(tone.frequencyHz);
        std::int64_t start = midiTickOf(tone.startSeconds);
        std::int64_t end = midiTickOf(tone.endSeconds);
        if (!pitch || end <= start)
            continue; // above the highest note, or shorter than half a tick: a rest
        // The bend precedes its note at the same tick, so the note starts in tune. It goes out low
        // seven bits first: 9786 is sent as 58, 76.
        if (pitch->bend != lastBend) {
            music.event(start,
                        {byte(0xE0 | channel), byte(pitch->bend & 0x7F), byte(pitch->bend >> 7)});
            lastBend = pitch->bend;
        }
        music.event(start, {byte(0x90 | channel), byte(pitch->note), byte(velocity)});
        music.event(end, {byte(0x80 | channel), byte(pitch->note), 0});
    }

    // The header's length is 6, followed by format 1, two tracks and the ticks per beat, each
    // number high byte first.
    std::vector<std::uint8_t> out = {'M',
                                     'T',
                                     'h',
                                     'd',
                                     0,
                                     0,
                                     0,
                                     6,
                                     0,
                                     1,
                                     0,
                                     2,
                                     byte(midiTicksPerBeat >> 8),
                                     byte(midiTicksPerBeat)};
    tempo.appendTo(out, endTick);
    music.appendTo(out, endTick);
    return out;
}

} // namespace music
