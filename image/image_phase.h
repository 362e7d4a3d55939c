#pragma once
// Folder image/: what it may include is in the table of docs/layout.md.
// Putting the source image on the screen, and the companion file's snapshots.

// Names the files, switches to the chosen mode, shows the source image, captures the screen
// twice with a key wait between, saves the companion file and clears the screen.
void runImagePhase();

// Reloads the companion file into the snapshot buffer and redraws it on a cleared screen.
void restoreSnapshot();

// Captures the colour-exchanged screen, saves it over the companion file and redraws it.
void saveFinalSnapshot();

// True once a final save of this run failed (its capture or its file): the exchanged picture
// is lost, which the run's exit status tells. Reset with the program's globals.
extern bool finalSaveFailed;
