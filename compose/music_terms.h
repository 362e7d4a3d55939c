#pragma once
// The musician's words the composer takes: scales, keys, note names (C4 is middle C, MIDI 60;
// sharps with #, flats with b) and note lengths in beats (1/2, 1, 3/2, 0.25...).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace compose {

// The pitch classes of a scale above its key note, or nothing for an unknown name:
// chromatic, major, minor (natural), harmonic-minor, pentatonic (major), minor-pentatonic,
// blues, dorian.
std::optional<std::vector<int>> scaleSteps(std::string_view name);
std::string scaleNames(); // "chromatic, major, ..." for messages

// C=0 ... B=11 for "C", "C#", "Db", ... "B"; nothing otherwise.
std::optional<int> keyOf(std::string_view name);
// The MIDI note of a name with its octave ("A2" is 45, "C4" 60, "Bb3" 58).
std::optional<int> noteOf(std::string_view name);
std::string noteName(int note); // with sharps: "C#4"

// Lengths in beats: a comma-separated list of positive fractions or decimals.
std::optional<std::vector<double>> lengthsOf(std::string_view text);

// The notes of the scale in key between low and high, both included.
std::vector<int> scaleNotes(const std::vector<int>& steps, int key, int low, int high);

} // namespace compose
