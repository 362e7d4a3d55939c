#pragma once
// The sound-settings dialogue and the scan plan derived from its answers.

#include "platform/base/text.h"

// The answers. Each one-letter field holds exactly the accepted upper-case letter.
struct SoundSettings {
    float silenceColour = 0;
    platform::Text verticalStart;   // "B" bottom up, "A" top down
    platform::Text horizontalStart; // "D" right to left, "S" left to right
    platform::Text tileHeight;      // "A" 10 rows, "L" 5 rows
    platform::Text scanOrder;       // "R" strips of rows, "C" strips of columns
    platform::Text band;            // "L" wide band, "R" narrow band
    platform::Text rhythm;          // "G" Gaussian, "S" serpentine
};

// Coordinates in pixels of the chosen mode; the outer axis is y for "R", x for "C".
struct ScanPlan {
    float outerStart = 0;
    float outerEnd = 0;
    float innerStart = 0;
    float innerEnd = 0;
    float outerTileSize = 0;
    float innerTileSize = 0;
};

extern SoundSettings soundSettings;
extern ScanPlan scanPlan;

// Shows the credit line and the heading, asks the silence colour and the six choices, and
// derives the scan plan.
void runSoundSettingsDialogue();
