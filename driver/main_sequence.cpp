/*
 * Runs the phases in a fixed order: texts and buffer, display mode, image, sound settings, scan,
 * final save, ending. They hand results on through globals such as creditLine and modeGeometry, so
 * a phase moved forward would read start values.
 */
#include "driver/main_sequence.h"

#include "driver/ending.h"
#include "driver/mode_geometry.h"
#include "driver/program_step.h"
#include "driver/program_texts.h"
#include "image/image_phase.h"
#include "image/snapshot_buffer.h"
#include "platform/console/console.h"
#include "sonify/sound_settings.h"
#include "sonify/tile_scanner.h"

namespace {

constexpr const char* creditText = "PELUNDO3 * quadri suonati * ZEL-Vortenza";

} // namespace

void runProgram() {
    platform::setReportLine(0);

    // Start and title.
    runStep(0x01, [] { createSnapshotBuffer(); });
    runStep(0x02, [] { platform::clearScreen(); });
    // Set on each run because resetProgramState empties it; runEnding writes it out at the very
    // end.
    runStep(0x03, [] { creditLine = creditText; });
    runStep(0x04, [] { platform::printLine(""); });
    runStep(0x05, [] { platform::writeQuotedLine(titleLine); });
    runStep(0x06, [] {
        platform::printLine("");
        platform::printLine("");
        platform::printLine("");
    });

    // Display mode.
    float answer = 0;
    // Both steps capture the local answer by reference: this one fills it and step 8 derives the
    // geometry from it.
    runStep(0x07, [&] { answer = askDisplayMode(); });
    runStep(0x08, [&] { computeModeGeometry(answer); });

    // Steps 9 to 26.
    runImagePhase();

    runStep(0x27, [] { runSoundSettingsDialogue(); });
    runStep(0x28, [] { playImage(); });

    // Steps 29 to 33.
    platform::setReportLine(7777);
    saveFinalSnapshot();

    runStep(0x34, [] { runEnding(); });
}
