#pragma once
// Part of the program's entry for front ends: which tile of how many the scan is at, for a
// progress display. Read-only; it changes nothing in the program.

struct ScanProgress {
    int tile = 0;  // 1-based: the tile whose tone was asked for last (a strip's rest counts
                   // with the strip's last tile)
    int tiles = 0; // 0 before the scan's plan exists
};

// Taken from the scan's plan and its working values: meaningful from the scan's first tile tone
// on (it keeps its last value after the scan).
ScanProgress scanProgress();
