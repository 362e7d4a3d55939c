#pragma once
// The display-mode question and the screen geometry derived from the answer.

// Every field single precision, set once by computeModeGeometry.
struct ModeGeometry {
    float modeNumber = 0;
    float widthFactor = 0;
    float lastColumn = 0;
    float lastRow = 0;
    float rowBytes = 0;
    float depthFactor = 0;
    float snapshotBytes = 0;
};

extern ModeGeometry modeGeometry;

// Asks "Schermo N° (1..2, 7..11, 13): " until the answer is acceptable and returns it.
float askDisplayMode();

// Fills modeGeometry from an accepted answer.
void computeModeGeometry(float answer);
