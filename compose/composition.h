#pragma once
// The whole composition, bytes and pixels in, a picture file, its key script and a report
// out: what pelundo3-compose writes and what the web page calls. A melody (a Standard MIDI
// File) and a photo, or either alone: with both, the tiles sound the melody and look like the
// photo; a photo alone also gives the melody, moving round its brightness on the chosen
// scale, its detail the lengths on the chosen grid, phrased strip by strip.

#include "compose/melody_plan.h"
#include "picture/memory_image_file.h"
#include "platform/display/display.h"
#include "util/png_file.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace compose {

// The modes the program plays through to the end (mode 9 on an EGA adapter only).
bool playsMode(int mode);

struct ComposeRequest {
    int mode = 13;
    platform::Adapter adapter = platform::Adapter::Vga;
    std::vector<std::uint8_t> midi; // empty: no melody file
    int track = 0;                  // 0: the track with the most notes
    std::optional<hostio::RgbaImage> photo;
    // For a melody from the photo: the scale's steps above the key, the note lengths in beats,
    // the tempo and the range of notes (MIDI numbers, both included).
    std::vector<int> scale = {0, 2, 4, 5, 7, 9, 11};
    int key = 0;
    std::vector<double> lengths = {0.5, 1, 2};
    std::optional<double> tempo; // beats a minute; for a melody file, its first tempo scaled
    int lowNote = 48;
    int highNote = 84;
    AfterMelody after = AfterMelody::Repeat;
};

struct Composition {
    picture::MemoryImage picture;
    std::vector<int> screen; // colour numbers, row by row
    int screenWidth = 0;
    int screenHeight = 0;
    std::string keyScript;
    std::string answers; // "13,0,ASLRRS"
    std::string report;  // a few lines for people
    PlanFigures figures;
    std::vector<PlannedTile> tiles;
    int tileRows = 5;
    int melodyNotes = 0; // notes of the melody file (one pass)
    int chordsReduced = 0;
    std::optional<double> similarity; // SSIM of the picture against the photo
    int plainTiles = 0;               // tiles where the photo could not be followed
    int tempoPresses = 0;             // "-" presses from the start that keep every tile sounding
};

// False with a one-line reason (a damaged MIDI file, one with no notes, no melody and no
// photo, a range the tiles cannot play, an empty scale in the range).
bool composePicture(const ComposeRequest& request, Composition& composition, std::string& error);

} // namespace compose
