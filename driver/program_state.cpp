/*
 * Assigns start values to the globals that a run changes. A new global needs its own line here, or
 * its value carries over from one run into the next.
 */
#include "driver/program_state.h"

#include "driver/mode_geometry.h"
#include "driver/program_texts.h"
#include "image/file_names.h"
#include "image/image_phase.h"
#include "image/snapshot_buffer.h"
#include "sonify/playback_controls.h"
#include "sonify/sound_settings.h"
#include "sonify/tile_scanner.h"

void resetProgramState() {
    creditLine = {};
    modeGeometry = {};
    sourceName = {};
    outputName = {};
    snapshotBuffer = {};
    soundSettings = {};
    scanPlan = {};
    playbackControls = {};
    lastKey = {};
    baseFrequency = 0;
    tileTally = {};
    finalSaveFailed = false;
}
