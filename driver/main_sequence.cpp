#include "driver/main_sequence.h"

#include "driver/mode_geometry.h"
#include "driver/program_step.h"
#include "image/image_phase.h"
#include "image/snapshot_buffer.h"
#include "platform/base/host.h"
#include "platform/console/console.h"
#include "platform/console/keyboard.h"
#include "platform/display/display.h"
#include "sonify/sound_settings.h"
#include "sonify/tile_scanner.h"

#include <limits>

platform::Text creditLine;

const platform::Text titleLine =
    std::string(23, ' ') + "ZEL-Vortenza: QuAdRi SuOnAtI ~ ~ ~ :Eco-Lume!" + std::string(23, ' ');

namespace {

constexpr const char* creditText = "PELUNDO3 * quadri suonati * ZEL-Vortenza";

} // namespace

void waitForKey() {
    platform::host().keyWaitBegins();
    while (platform::pollKey().empty())
        platform::host().idle(platform::IdleReason::Key, std::numeric_limits<double>::infinity());
}

void runProgram() {
    platform::setReportLine(0);

    // Start and title.
    runStep(0x01, [] { createSnapshotBuffer(); });
    runStep(0x02, [] { platform::clearScreen(); });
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

void runEnding() {
    platform::setReportLine(8888);
    runStep(0xE1, [] { waitForKey(); });
    runStep(0xE2,
            [] { platform::drawBlock(0, 0, platform::BlockAction::Xor, snapshotBuffer.span()); });
    runStep(0xE3,
            [] { platform::drawBlock(0, 0, platform::BlockAction::Xor, snapshotBuffer.span()); });
    runStep(0xE4, [] { platform::writeQuotedLine(creditLine); });
    runStep(0xE5, [] { waitForKey(); });
    platform::setProgramStep(0xE6);
    platform::haltWithReport();
}
