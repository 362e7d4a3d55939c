/*
 * Asks the user how the picture is to be turned into sound and converts the answers into ranges
 * and tile sizes for the scan. The dialogue fills soundSettings first, and only then does
 * deriveScanPlan read it together with modeGeometry to write scanPlan, so the mode must have been
 * chosen before. Direction is not stored: it lies in the order of each start and end.
 */
#include "sonify/sound_settings.h"

#include "driver/mode_geometry.h"
#include "driver/program_texts.h"
#include "platform/base/numbers.h"
#include "platform/console/console.h"

#include <string_view>

using platform::storeSingle;

SoundSettings soundSettings;
ScanPlan scanPlan;

namespace {

// Asks until the upper-cased answer is exactly one of the two letters; a rejected answer
// brings the same prompt back without a message. The answer starts empty, so the question is
// always asked at least once.
void askChoice(platform::Text& answer, std::string_view prompt, std::string_view firstLetter,
               std::string_view otherLetter) {
    answer.clear();
    while (answer != firstLetter && answer != otherLetter) {
        answer = platform::promptText(prompt);
        // Lower-case input is accepted this way: "b" becomes "B" and ends the loop, while "BB" is
        // asked again.
        answer = platform::upperCase(answer);
    }
}

// The row and column ranges, the tile height and which axis is outer.
void deriveScanPlan() {
    const SoundSettings& s = soundSettings;
    float rowStart = 0;
    float rowEnd = 0;
    // With a lastRow of 199, "B" gives 199 to 0 and "A" gives 0 to 199. The scanner takes the sign
    // of end minus start as its direction.
    if (s.verticalStart == "B") {
        storeSingle(rowStart, modeGeometry.lastRow);
        storeSingle(rowEnd, 0);
    } else {
        storeSingle(rowStart, 0);
        storeSingle(rowEnd, modeGeometry.lastRow);
    }

    float columnStart = 0;
    float columnEnd = 0;
    if (s.horizontalStart == "D") {
        storeSingle(columnStart, modeGeometry.lastColumn);
        storeSingle(columnEnd, 0);
    } else {
        storeSingle(columnStart, 0);
        storeSingle(columnEnd, modeGeometry.lastColumn);
    }

    float tileRows = 0;
    if (s.tileHeight == "A")
        storeSingle(tileRows, 10);
    else
        storeSingle(tileRows, 5);

    ScanPlan& p = scanPlan;
    // A tile is 8 pixels wide and tileRows high in both orders; only the visiting order changes.
    // With "A", "R" gives outer 10 and inner 8, "C" outer 8 and inner 10.
    if (s.scanOrder == "R") {
        storeSingle(p.outerStart, rowStart);
        storeSingle(p.outerEnd, rowEnd);
        storeSingle(p.outerTileSize, tileRows);
        storeSingle(p.innerStart, columnStart);
        storeSingle(p.innerEnd, columnEnd);
        storeSingle(p.innerTileSize, 8);
    } else {
        storeSingle(p.outerStart, columnStart);
        storeSingle(p.outerEnd, columnEnd);
        storeSingle(p.outerTileSize, 8);
        storeSingle(p.innerStart, rowStart);
        storeSingle(p.innerEnd, rowEnd);
        storeSingle(p.innerTileSize, tileRows);
    }
}

} // namespace

void runSoundSettingsDialogue() {
    platform::writeQuotedLine(creditLine);
    platform::printLine("");
    platform::writeQuotedLine("      IMPOSTAZIONE DEI SUONI:      ");
    platform::printLine("");

    SoundSettings& s = soundSettings;
    storeSingle(s.silenceColour, platform::promptNumber("Colore del SILENZIO (sfondo): "));

    askChoice(s.verticalStart, "INIZIO dal (B)asso o dall' (A)lto: ", "B", "A");
    askChoice(s.horizontalStart, "...da (D)estra o da (S)inistra: ", "D", "S");
    askChoice(s.tileHeight, "Tasselli (A)mpi o (L)imitati: ", "A", "L");
    askChoice(s.scanOrder, "Scansione per (R)ighe o (C)olonne: ", "R", "C");
    askChoice(s.band, "Banda (L)arga o (R)istretta: ", "L", "R");
    askChoice(s.rhythm, "Ritmo (G)aussiano o (S)erpentino: ", "G", "S");

    // Must follow the questions, since it reads four of the letters. Band and rhythm are not part
    // of the plan; the scanner reads them directly.
    deriveScanPlan();
}
