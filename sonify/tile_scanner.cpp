/*
 * Walks the picture tile by tile and plays one tone for each, its pitch and length gathered from
 * the colours of the tile's pixels. playImage prepares the screen, base frequency and controls,
 * then scanImage nests four counted loops: strips, tiles, lines and pixels. startTile clears the
 * measures in tileTally, pixelStep adds to them, and endTile turns them into a tone and polls for
 * a key. The working values live in that one shared struct, so the order of these calls matters.
 */
#include "sonify/tile_scanner.h"

#include "driver/key_wait.h"
#include "driver/mode_geometry.h"
#include "image/image_phase.h"
#include "platform/base/errors.h"
#include "platform/base/numbers.h"
#include "platform/console/console.h"
#include "platform/console/keyboard.h"
#include "platform/display/display.h"
#include "platform/speaker/speaker.h"
#include "sonify/counted_loop.h"
#include "sonify/playback_controls.h"
#include "sonify/sound_settings.h"
#include "sonify/tile_announcement.h"

#include <cmath>

using platform::Extended;
using platform::storeSingle;
using platform::trapStep;

float baseFrequency = 0;
TileTally tileTally;

// About 0.0248 x 130.813 = 3.24 Hz, the frequency of pitch measure 0 at octave 0.
Extended baseFrequencyValue() {
    return std::exp2(Extended(-5.3333335f)) * Extended(130.813f);
}

// Twelve units of pitch measure double the frequency. At octave 5, measure 0 gives 32 x 3.24,
// about 104 Hz, and measure 12 about 208 Hz.
Extended tileFrequency(float pitchMeasure, float octave, float base) {
    return std::exp2(Extended(pitchMeasure) / 12 + octave) * base;
}

namespace {

// -1, 0 or 1.
Extended signOf(Extended value) {
    return value > 0 ? 1 : (value < 0 ? -1 : 0);
}

Extended outerDir() {
    return signOf(Extended(scanPlan.outerEnd) - scanPlan.outerStart);
}
Extended innerDir() {
    return signOf(Extended(scanPlan.innerEnd) - scanPlan.innerStart);
}

// The tile's starting duration term, which is also the rest after each strip:
// widthFactor x durationFactor x innerTileSize x outerTileSize / 8, multiplied in this order.
Extended tileDurationTerm() {
    // With widthFactor 1, durationFactor 1 and a tile of 8 by 10 this is 10 ticks. It is computed
    // afresh at each call, so a tempo key acts from the next use on.
    return Extended(modeGeometry.widthFactor) * playbackControls.durationFactor *
           scanPlan.innerTileSize * scanPlan.outerTileSize / 8;
}

// The pixel visited: x = lineInner, y = pixelOuter for strips of rows, the other way round
// for strips of columns.
float& pixelX() {
    return soundSettings.scanOrder == "R" ? tileTally.lineInner : tileTally.pixelOuter;
}
float& pixelY() {
    return soundSettings.scanOrder == "R" ? tileTally.pixelOuter : tileTally.lineInner;
}

void showKeyHelp() {
    platform::printLine("");
    platform::writeQuotedLine("TASTI 0-9 per modificare il DO centrale (default = 5);");
    platform::writeQuotedLine("con i TASTI + - aumenta o diminuisce la DURATA delle NOTE");
    platform::writeQuotedLine("* la riporta al valore iniziale...");
    platform::writeQuotedLine("ma / pone termine al programma.");
    platform::writeQuotedLine("Premi qualche tasto...");
    platform::writeQuotedLine("trasformer\x95 l'immagine in SUONI!");
}

void startTile() {
    TileTally& t = tileTally;
    // The serpentine rhythm compares each pixel with the one before it, so a tile's first pixel
    // counts with its full colour.
    trapStep([&] { storeSingle(t.previousColour, 0); });
    trapStep([&] { storeSingle(t.pitchMeasure, 0); });
    trapStep([&] { storeSingle(t.walkSign, 1); });
    trapStep([&] { storeSingle(t.durationMeasure, tileDurationTerm()); });
}

// Forward lines visit walkOuter itself; reversed lines mirror it inside the tile, so they visit
// the same coordinates in the opposite order.
void choosePixelOuter() {
    TileTally& t = tileTally;
    trapStep([&] {
        if (t.walkSign >= 0)
            storeSingle(t.pixelOuter, t.walkOuter);
        else
            storeSingle(t.pixelOuter, (Extended(scanPlan.outerTileSize) - 1) * outerDir() +
                                          (2 * Extended(t.outerPos) - t.walkOuter));
    });
}

// Both measures take the colour as read; the write-back has its parity exchanged.
void pixelStep() {
    TileTally& t = tileTally;
    const SoundSettings& s = soundSettings;
    float& x = pixelX();
    float& y = pixelY();

    trapStep([&] { storeSingle(t.pixelColour, platform::readPixel(x, y)); });
    trapStep([&] {
        // Gaussian adds squared distances from the silence colour: distance 3 adds 9. Serpentine
        // adds the changes along the path: colours 0, 3, 3, 1 at the start of a tile add 0 + 3 + 0
        // + 2 = 5.
        if (s.rhythm == "G") {
            const Extended distance = std::fabs(Extended(t.pixelColour) - s.silenceColour);
            storeSingle(t.durationMeasure, t.durationMeasure + distance * distance);
        } else {
            storeSingle(t.durationMeasure,
                        t.durationMeasure + std::fabs(Extended(t.pixelColour) - t.previousColour));
        }
    });
    // Must come before the parity exchange below, which overwrites pixelColour; otherwise the next
    // difference would be taken from the changed colour.
    trapStep([&] { storeSingle(t.previousColour, t.pixelColour); });
    trapStep([&] {
        // The wide band adds the distance from silence, so strong colours raise the pitch more.
        // The narrow band adds 1 for each pixel that is not silent, at most 80 in a tile of 8 by
        // 10.
        if (s.band == "L")
            storeSingle(t.pitchMeasure,
                        t.pitchMeasure + std::fabs(Extended(t.pixelColour) - s.silenceColour));
        else if (t.pixelColour != s.silenceColour)
            storeSingle(t.pitchMeasure, Extended(t.pitchMeasure) + 1);
    });
    // Even when equal to twice the floor of its half, so -1 counts as odd and becomes -2.
    trapStep([&] {
        // Colour 4 becomes 5 and 5 becomes 4, so exchanging twice gives back the first colour.
        if (Extended(t.pixelColour) == 2 * platform::floorOf(Extended(t.pixelColour) / 2))
            storeSingle(t.pixelColour, Extended(t.pixelColour) + 1);
        else
            storeSingle(t.pixelColour, Extended(t.pixelColour) - 1);
    });
    trapStep([&] { platform::writePixel(x, y, platform::toInt16(t.pixelColour)); });
}

// The two measures become a tone: E1 to E7.
void endTile() {
    TileTally& t = tileTally;
    const ScanPlan& p = scanPlan;
    const Extended tilePixels = Extended(p.innerTileSize) * p.outerTileSize;

    // Both measures are needed here, before the pitch measure turns into a frequency. Example with
    // 80 pixels, 40 at distance 2 and 40 silent, wide band and starting term 10: the duration
    // measure is 170 and the pitch measure 80, so the root of 80 x 170 - 6400 = 7200 is about
    // 84.9.
    trapStep([&] {
        if (soundSettings.rhythm == "G")
            storeSingle(t.durationMeasure,
                        platform::squareRoot(tilePixels * t.durationMeasure -
                                             Extended(t.pitchMeasure) * t.pitchMeasure));
    });
    // Continuing that example with both factors 1: (84.9 - 10) / 4 is about 18.7 ticks. A tile
    // whose pitch measure is 0 skips this step.
    trapStep([&] {
        if (t.pitchMeasure > 0)
            storeSingle(t.durationMeasure, (t.durationMeasure - tilePixels / 8) *
                                               modeGeometry.widthFactor *
                                               playbackControls.durationFactor / 4);
    });
    trapStep([&] {
        // A measure of 65535 still passes; anything above becomes 0, which playTone takes as a
        // request to stop the sounding tone and drop the waiting one.
        if (Extended(t.durationMeasure) + 1 > 65536)
            storeSingle(t.durationMeasure, 0);
    });
    // The frequency replaces the pitch measure in the same variable.
    trapStep([&] {
        storeSingle(t.pitchMeasure,
                    tileFrequency(t.pitchMeasure, playbackControls.octave, baseFrequency));
    });
    // Armed before the tone, so that a duration playTone refuses, such as a negative one, is
    // skipped and the scan goes on.
    trapStep([] { platform::armErrorTrap(); });
    trapStep([&] {
        // playTone refuses 1 to 36 Hz, and its argument has 16 bits. Pitch measure 0 at octave 3
        // gives about 26 Hz, so that tile is played at 32767 instead.
        if (t.pitchMeasure >= 37 && t.pitchMeasure < 32767)
            platform::playTone(platform::toInt16(t.pitchMeasure), t.durationMeasure);
        else
            platform::playTone(32767, t.durationMeasure);
    });
    // Polled once the tone is queued, so a new octave or tempo is heard from the next tile on. An
    // empty text means no key and must not reach the handler.
    trapStep([] { lastKey = platform::pollKey(); });
    trapStep([] {
        if (!lastKey.empty())
            handlePlaybackKey();
    });
}

// The rest after each strip: the tile's starting duration term, not capped.
void restTone() {
    trapStep([] { platform::playTone(32767, platform::toSingle(tileDurationTerm())); });
}

void scanImage() {
    TileTally& t = tileTally;
    const ScanPlan& p = scanPlan;

    // The step carries the direction: a strip height of 10 going from 199 to 0 advances by -10.
    countedLoop(t.outerPos, p.outerStart, p.outerEnd, outerDir() * p.outerTileSize, [&] {
        countedLoop(t.innerPos, p.innerStart, p.innerEnd, innerDir() * p.innerTileSize, [&] {
            announceTile(t.outerPos, t.innerPos);
            startTile();
            countedLoop(t.lineInner, t.innerPos,
                        t.innerPos + (Extended(p.innerTileSize) - 1) * innerDir(), innerDir(), [&] {
                            countedLoop(t.walkOuter, t.outerPos,
                                        t.outerPos + (Extended(p.outerTileSize) - 1) * outerDir(),
                                        outerDir(), [&] {
                                            choosePixelOuter();
                                            pixelStep();
                                        });
                            // Turning after every line makes the path run to and fro, so
                            // consecutive pixels are neighbours and the serpentine differences
                            // compare touching pixels.
                            trapStep([&] { storeSingle(t.walkSign, -Extended(t.walkSign)); });
                        });
            endTile();
        });
        restTone();
    });
}

} // namespace

void playImage() {
    showKeyHelp();
    waitForKey();
    // The scan reads its colours from the screen, so the picture has to be back in place of the
    // help text before scanImage starts.
    restoreSnapshot();

    storeSingle(baseFrequency, baseFrequencyValue());
    // Duration 0 clears whatever is still sounding or waiting, so the first tile's tone need not
    // wait for it.
    platform::playTone(0, 0);
    // Tempo and octave start from their defaults for each playback, whatever keys were pressed in
    // an earlier one.
    storeSingle(playbackControls.durationFactor, 1);
    storeSingle(playbackControls.octave, 5);
    beginTileAnnouncements();

    scanImage();
}
