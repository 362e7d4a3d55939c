/*
 * Puts the source picture on the screen and carries it through the snapshot buffer to the
 * companion file and back. The three public functions share the two file names, the mode geometry
 * and that buffer. runImagePhase sets outputName, which the other two read, so it must run before
 * them. The buffer must exist by then, since saving from or loading into a null one throws.
 */
#include "image/image_phase.h"

#include "driver/key_wait.h"
#include "driver/mode_geometry.h"
#include "driver/program_step.h"
#include "image/file_names.h"
#include "image/memory_image.h"
#include "image/snapshot_buffer.h"
#include "platform/base/attached_host.h"
#include "platform/base/numbers.h"
#include "platform/base/text.h"
#include "platform/console/console.h"
#include "platform/display/display.h"

#include <string>

namespace {

void captureWholeScreen() {
    platform::captureBlock(0, 0, modeGeometry.lastColumn, modeGeometry.lastRow,
                           snapshotBuffer.span());
}

// Or merges with what is already shown (0101 over 0010 gives 0111), so callers clear the screen
// first to get the picture unchanged.
void drawSnapshot() {
    platform::drawBlock(0, 0, platform::BlockAction::Or, snapshotBuffer.span());
}

} // namespace

void runImagePhase() {
    runStep(0x09, [] { sourceName = "pelundo3.bsv"; });
    runStep(0x10,
            [] { platform::printLine("File Grafico-BasicSave da 'musicare': pelundo3.bsv"); });
    runStep(0x11, [] { sourceName = platform::upperCase(sourceName); });
    runStep(0x12, [] { platform::printLine(""); });
    runStep(0x13, [] {
        platform::writeQuotedLine("ANCHE DOPO la SCHERMATA, premi un tasto per continuare...");
    });
    runStep(0x14,
            [] { platform::writeQuotedLine("salver\x95 lo stesso file con estensione .ZEL"); });
    runStep(0x15, [] {
        platform::writeQuotedLine("ma, solo alla fine, scambier\x95 i COLORI pari/dispari.");
    });
    // Runs after the upper-casing, so both names match in case: PELUNDO3.BSV gives PELUNDO3.ZEL.
    runStep(0x16, [] { outputName = makeOutputName(sourceName); });
    runStep(0x17, [] { waitForKey(); });
    runStep(0x18, [] { platform::setDisplayMode(platform::toInt16(modeGeometry.modeNumber)); });
    runStep(0x19, [] { loadMemoryImage(sourceName); });
    runStep(0x20, [] { captureWholeScreen(); });
    runStep(0x21, [] { waitForKey(); });
    // Overwrites the first capture, so the file receives the screen as it stands after the key
    // wait.
    runStep(0x22, [] { captureWholeScreen(); });
    runStep(0x23, [] { saveMemoryImage(outputName, snapshotBuffer, modeGeometry.snapshotBytes); });
    runStep(0x24, [] { platform::clearScreen(); });
    runStep(0x25, [] { platform::printLine(""); });
    runStep(0x26, [] { platform::writeQuotedLine("Ho salvato lo schermo precedente..."); });
}

void restoreSnapshot() {
    platform::clearScreen();
    // This overload fills the buffer, not display memory; nothing shows until drawSnapshot.
    loadMemoryImage(outputName, snapshotBuffer);
    platform::clearScreen();
    drawSnapshot();
    waitForKey();
}

bool finalSaveFailed = false;

void saveFinalSnapshot() {
    // The trap is armed by now: a failed capture or save is skipped, but the user is told on
    // standard error that the exchanged picture was not saved.
    auto tellLostWork = [](const std::optional<platform::NumberedError>& failure) {
        // An empty optional means the step succeeded.
        if (!failure)
            return;
        finalSaveFailed = true;
        platform::host().warn("the exchanged picture was not saved to " + outputName + ": " +
                              platform::cp437ToUtf8(platform::errorMessage(failure->number())) +
                              " (error " + std::to_string(failure->number()) + ")");
    };
    runStep(0x29, [] { waitForKey(); });
    tellLostWork(runStep(0x30, [] { captureWholeScreen(); }));
    tellLostWork(runStep(
        0x31, [] { saveMemoryImage(outputName, snapshotBuffer, modeGeometry.snapshotBytes); }));
    runStep(0x32, [] { platform::clearScreen(); });
    runStep(0x33, [] { drawSnapshot(); });
}
