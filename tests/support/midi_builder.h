#pragma once
// Standard MIDI Files made in tests, benchmarks and fuzz seeds: tracks of notes in beats,
// tempo changes, and the raw chunks to damage them with.

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

using Bytes = std::vector<std::uint8_t>;

inline void appendNumber(Bytes& out, std::uint32_t value) { // variable length
    std::uint8_t groups[5];
    int count = 0;
    do {
        groups[count++] = value & 0x7F;
        value >>= 7;
    } while (value);
    while (count--)
        out.push_back(groups[count] | (count ? 0x80 : 0));
}

inline void appendBigEndian(Bytes& out, std::uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

inline Bytes chunk(const char* type, const Bytes& body) {
    Bytes out(type, type + 4);
    appendBigEndian(out, static_cast<std::uint32_t>(body.size()), 4);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

inline Bytes midiHeader(int format, int tracks, int ticksPerBeat) {
    Bytes body;
    appendBigEndian(body, format, 2);
    appendBigEndian(body, tracks, 2);
    appendBigEndian(body, ticksPerBeat, 2);
    return chunk("MThd", body);
}

// A track's events with their delta times, running status used for repeated note-ons.
class TrackWriter {
  public:
    void tempo(std::uint32_t delta, int beatsPerMinute) {
        appendNumber(events_, delta);
        const std::uint32_t us = 60000000u / beatsPerMinute;
        events_.insert(events_.end(), {0xFF, 0x51, 0x03});
        appendBigEndian(events_, us, 3);
        status_ = 0;
    }
    // A note on at delta, released after length ticks (a note-on of velocity 0 under running
    // status).
    void note(std::uint32_t delta, int pitch, std::uint32_t length, int channel = 0) {
        on(delta, pitch, 80, channel);
        on(length, pitch, 0, channel);
    }
    void on(std::uint32_t delta, int pitch, int velocity, int channel = 0) {
        appendNumber(events_, delta);
        const std::uint8_t status = static_cast<std::uint8_t>(0x90 | channel);
        if (status != status_)
            events_.push_back(status);
        status_ = status;
        events_.push_back(static_cast<std::uint8_t>(pitch));
        events_.push_back(static_cast<std::uint8_t>(velocity));
    }
    void raw(const Bytes& bytes) { events_.insert(events_.end(), bytes.begin(), bytes.end()); }
    Bytes finish() {
        Bytes body = events_;
        body.insert(body.end(), {0x00, 0xFF, 0x2F, 0x00});
        return chunk("MTrk", body);
    }

  private:
    Bytes events_;
    std::uint8_t status_ = 0;
};

struct BeatNote {
    int pitch;
    double beats;
};

// Format 1: a tempo track and one track of the notes, each sounding 9/10 of its length.
inline Bytes melodyFile(const std::vector<BeatNote>& notes, int beatsPerMinute = 120,
                        int ticksPerBeat = 480) {
    TrackWriter tempo;
    tempo.tempo(0, beatsPerMinute);
    TrackWriter track;
    std::uint32_t gap = 0;
    for (const BeatNote& note : notes) {
        const auto length = static_cast<std::uint32_t>(note.beats * ticksPerBeat);
        track.note(gap, note.pitch, length * 9 / 10);
        gap = length - length * 9 / 10;
    }
    Bytes file = midiHeader(1, 2, ticksPerBeat);
    for (const Bytes& part : {tempo.finish(), track.finish()})
        file.insert(file.end(), part.begin(), part.end());
    return file;
}

// "Fra Martino" in F, twice round: 64 notes of half, one and two beats, with repeated notes.
inline std::vector<BeatNote> fraMartino() {
    const int F = 65, G = 67, A = 69, Bb = 70, C = 72, D = 74, lowC = 60;
    std::vector<BeatNote> round;
    for (int i = 0; i < 2; ++i)
        round.insert(round.end(), {{F, 1}, {G, 1}, {A, 1}, {F, 1}});
    for (int i = 0; i < 2; ++i)
        round.insert(round.end(), {{A, 1}, {Bb, 1}, {C, 2}});
    for (int i = 0; i < 2; ++i)
        round.insert(round.end(), {{C, 0.5}, {D, 0.5}, {C, 0.5}, {Bb, 0.5}, {A, 1}, {F, 1}});
    for (int i = 0; i < 2; ++i)
        round.insert(round.end(), {{F, 1}, {lowC, 1}, {F, 2}});
    std::vector<BeatNote> tune = round;
    tune.insert(tune.end(), round.begin(), round.end());
    return tune;
}

} // namespace testing_support
