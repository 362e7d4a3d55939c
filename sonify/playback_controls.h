#pragma once
// The live keys of playback: tempo, octave and stop.

#include "platform/base/text.h"

struct PlaybackControls {
    float durationFactor = 1; // 0 and up in steps of 0.125; larger is slower
    float octave = 5;         // whole numbers 0 to 9
};

extern PlaybackControls playbackControls;

// The key text polled after the last tile tone; never empty when handlePlaybackKey runs.
extern platform::Text lastKey;

// Applies lastKey to playbackControls; "/" runs the ending and never returns.
void handlePlaybackKey();
