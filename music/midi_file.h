#pragma once
// A Standard MIDI File of the played music, as bytes (no file system): format 1, a tempo
// track and one square-lead track named after the picture; each tone one note whose pitch is
// the nearest note plus a pitch bend (range set to 2 semitones), timed from absolute times.

#include "music/timeline.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace music {

// 120 beats a minute at 960 ticks a beat: a tick is 1/1920 s.
constexpr int midiTicksPerBeat = 960;
constexpr int midiMicrosecondsPerBeat = 500000;
constexpr double midiTicksPerSecond = midiTicksPerBeat * 1e6 / midiMicrosecondsPerBeat;
// General MIDI program 81, Lead 1 (square), numbered from 0 in the file.
constexpr int midiSquareLeadProgram = 80;
constexpr int midiBendRangeSemitones = 2;

// A moment to mark in the file (a marker event), e.g. a change of tempo or octave.
struct MidiMark {
    double timeSeconds = 0;
    std::string text;
};

struct MidiPiece {
    std::string trackName;
    std::vector<PlayedTone> tones; // in order, not overlapping
    std::vector<MidiMark> marks;   // in order
    double endSeconds = 0;         // the end of the track, at or after the last tone
};

// A note and a 14-bit pitch bend (8192 is none) that sound frequencyHz within 0.03 cent;
// nothing when the nearest note lies above the highest MIDI note (127) or below note 0.
struct MidiPitch {
    int note = 0;
    int bend = 8192;
};
std::optional<MidiPitch> midiPitchOf(double frequencyHz);

// The tick of a machine time: rounded to the nearest, so every time is within half a tick.
std::int64_t midiTickOf(double seconds);

std::vector<std::uint8_t> midiFileBytes(const MidiPiece& piece);

} // namespace music
