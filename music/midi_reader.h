#pragma once
// Reading the notes of a Standard MIDI File from its bytes (no file system): format 0 or 1,
// running status, meta and system-exclusive events skipped, the tempo map of every track
// honoured. One track is chosen (the one with the most notes, or the one asked for) and made a
// single line: notes that start together (a chord) give their highest note.
//
// Every read is bounded by the bytes given: a damaged or truncated file is refused with a
// one-line reason, never read past its end, and its work is linear in its size.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace music {

struct MelodyNote {
    double onsetSeconds = 0;
    double endSeconds = 0; // when the note was released (at least its onset)
    int pitch = 60;        // MIDI note number, 60 is middle C
};

struct MidiMelody {
    std::vector<MelodyNote> notes; // by onset, no two at the same onset
    int track = 0;                 // the track read, numbered from 1 in file order
    int trackCount = 0;
    int chordsReduced = 0;            // notes left out because a higher one started with them
    double firstBeatsPerMinute = 120; // the tempo at the start
};

// Notes that start within this of each other are one chord.
inline constexpr double midiChordSeconds = 0.010;

// requestedTrack 0 chooses the track with the most notes (the first of them on a tie), else
// that track (from 1). False with a one-line reason: not a MIDI file, a damaged or truncated
// one, format 2, no such track, no notes.
bool readMidiMelody(std::span<const std::uint8_t> bytes, int requestedTrack, MidiMelody& melody,
                    std::string& error);

} // namespace music
