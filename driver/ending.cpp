/*
 * Runs the closing steps in order through runStep. The last one sets its step number directly and
 * calls haltWithReport, which must not return because runEnding is declared noreturn.
 */
#include "driver/ending.h"

#include "driver/key_wait.h"
#include "driver/program_step.h"
#include "driver/program_texts.h"
#include "image/snapshot_buffer.h"
#include "platform/base/errors.h"
#include "platform/console/console.h"
#include "platform/console/reports.h"
#include "platform/display/display.h"

void runEnding() {
    platform::setReportLine(8888);
    runStep(0xE1, [] { waitForKey(); });
    runStep(0xE2,
            [] { platform::drawBlock(0, 0, platform::BlockAction::Xor, snapshotBuffer.span()); });
    // A second exclusive-or of the same block at the same place cancels the first, so the picture
    // is back before the credit line is written.
    runStep(0xE3,
            [] { platform::drawBlock(0, 0, platform::BlockAction::Xor, snapshotBuffer.span()); });
    runStep(0xE4, [] { platform::writeQuotedLine(creditLine); });
    runStep(0xE5, [] { waitForKey(); });
    platform::setProgramStep(0xE6);
    platform::haltWithReport();
}
