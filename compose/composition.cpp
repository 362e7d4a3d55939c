/*
 * Fixes the sound of the tiles first and colours them afterwards. composePicture checks the
 * request, derives the colour ladder from the mode, gets notes from the melody file or from the
 * photo, and has planMelody give each tile a pitch measure and a step sum. The colours are then
 * chosen for those two numbers, by mergeTile where the photo can be followed and by designTile
 * elsewhere. One PhotoGuide, built once, serves the photo's melody, the merging and the similarity
 * figure. The picture, key script and report are made last, from the finished screen and the
 * plan's figures.
 */
#include "compose/composition.h"

#include "compose/music_terms.h"
#include "compose/photo_melody.h"
#include "compose/photo_merge.h"
#include "music/midi_reader.h"
#include "picture/colour_mapping.h"
#include "picture/mode_picture.h"
#include "picture/screen_fitting.h"
#include "picture/tool_modes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

namespace compose {
namespace {

// A starting point only: composePicture copies it and sets tileHeight to A or L before building
// the walk.
constexpr WalkAnswers composedWalk{'A', 'S', 'L', 'R'};

// Rounds to whole tenths before splitting, so that a carry reaches the minutes: 59.96 s becomes
// 600 tenths and prints as 1:00.0, not 0:60.0.
std::string minutes(double seconds) {
    char text[32];
    const long tenths = std::lround(seconds * 10);
    std::snprintf(text, sizeof text, "%ld:%02ld.%ld", tenths / 600, tenths / 10 % 60, tenths % 10);
    return text;
}

// Lays the photo on a screen-sized image and takes the lightness and both colour maps from it, so
// that one index means the same pixel in each of them and in the composed screen. allowed must
// start with colour 0, since the first entry is skipped when the nonzero colours are listed.
PhotoGuide guideOf(const hostio::RgbaImage& photo, const platform::Display& display,
                   const std::vector<int>& allowed) {
    const auto& info = display.info();
    const auto palette = picture::shownColours(display);
    const picture::PlacedPicture placed =
        picture::placeOnScreen(photo, info.width, info.height, picture::Framing::Fit);
    // Black from the start: whatever the fitted photo does not cover stays black and is mapped and
    // compared like the rest.
    picture::LinearImage whole{
        info.width, info.height,
        std::vector<picture::LinearRgb>(std::size_t(info.width) * info.height, {0, 0, 0})};
    for (int y = 0; y < placed.image.height; ++y)
        for (int x = 0; x < placed.image.width; ++x)
            whole.pixels[std::size_t(placed.top + y) * info.width + placed.left + x] =
                placed.image.pixels[std::size_t(y) * placed.image.width + x];
    PhotoGuide guide;
    guide.width = info.width;
    guide.height = info.height;
    guide.lightness.reserve(whole.pixels.size());
    for (const auto& pixel : whole.pixels)
        guide.lightness.push_back(std::clamp(picture::toOklab(pixel)[0], 0.0f, 1.0f));
    guide.desired =
        picture::mapToColours(whole, palette, allowed, picture::Dithering::FloydSteinberg);
    // The colours besides 0 a tile may take: the first 16 at most, whose numbers are small
    // so that their steps are short, and which show every hue and grey.
    std::vector<int> nonZero(allowed.begin() + 1,
                             allowed.begin() + std::min<std::size_t>(allowed.size(), 16));
    // Where allowed is just 0 and the highest colour, nonZero holds a single colour.
    guide.nonZero = picture::mapToColours(whole, palette, nonZero, picture::Dithering::None);
    for (const auto& colour : palette)
        guide.colourLightness.push_back(picture::toOklab(picture::toLinear(colour))[0]);
    return guide;
}

// Converts each palette colour once and then looks the pixels up, as a screen has far more pixels
// than colours. The modulo wraps a number beyond the palette back into the table.
std::vector<float> screenLightness(const std::vector<int>& screen,
                                   const platform::Display& display) {
    const auto palette = picture::shownColours(display);
    std::vector<float> shade(palette.size());
    for (std::size_t i = 0; i < palette.size(); ++i)
        shade[i] = picture::toOklab(picture::toLinear(palette[i]))[0];
    std::vector<float> lightness(screen.size());
    for (std::size_t i = 0; i < screen.size(); ++i)
        lightness[i] = shade[static_cast<std::size_t>(screen[i]) % shade.size()];
    return lightness;
}

// "-" presses from the start (tempo factor 1 - presses / 8) after which every tile still has
// a duration above 0.
int safeTempoPresses(int leastSteps, const TileTiming& timing) {
    // Tests the next press before counting it: the first check is at factor 0.875, and the count
    // stops at the last factor that still sounds. Seven is the limit, at factor 0.125, because an
    // eighth press would bring the factor to 0.
    int presses = 0;
    while (presses < 7 && tileTicks(leastSteps, timing, 1 - (presses + 1) / 8.0f) > 0)
        ++presses;
    return presses;
}

// {TILES} is a marker, not a key. composePicture replaces it with the tile height's letter, so it
// must stay in the text exactly once and keep its seven characters.
std::string keyScriptFor(int mode) {
    return std::to_string(mode) +
           "{Enter}\n{Enter}{Enter}\n0{Enter}\nA{Enter}S{Enter}{TILES}{Enter}R{Enter}R{Enter}"
           "S{Enter}\n{Enter}{Enter}\n{Enter}{Enter}{Enter}\n";
}

} // namespace

bool playsMode(int mode) {
    return mode == 1 || mode == 2 || (mode >= 7 && mode <= 11) || mode == 13;
}

// out is cleared and then filled along the way, so after a late refusal it can hold some fields,
// such as tileRows, without a picture. Use it only when the result is true.
bool composePicture(const ComposeRequest& request, Composition& out, std::string& error) {
    out = {};
    if (!playsMode(request.mode)) {
        error = "the program does not play mode " + std::to_string(request.mode) +
                ": it plays modes 1, 2, 7-11 and 13";
        return false;
    }
    if (request.midi.empty() && !request.photo) {
        error = "nothing to compose from: give a melody, a picture or both";
        return false;
    }
    platform::Display display(request.adapter);
    display.setMode(request.mode);
    const platform::ModeInfo& info = display.info();
    // playsMode looked at the number alone. Whether this adapter has the mode shows only after
    // setMode, as a size above 0, which the buffers and the walk below also need.
    if (info.width <= 0 || info.height <= 0) {
        error = "the adapter has no mode " + std::to_string(request.mode);
        return false;
    }
    // The ladder is the size of one colour step and how many such steps there are. Where every
    // plane is written, the one step goes from 0 to the highest colour; otherwise 256 colours give
    // steps of 1, up to 255 of them. Both lists of allowed colours begin with 0, as guideOf
    // requires.
    ColourLadder ladder;
    std::vector<int> allowed;
    if (picture::writesEveryPlane(info)) {
        ladder = {display.highestColour(), 1};
        allowed = {0, display.highestColour()};
    } else {
        ladder = {1, info.colourCount - 1};
        for (int colour = 0; colour < info.colourCount; ++colour)
            allowed.push_back(colour);
    }

    // The melody: from the file (one pass of notes), or drawn from the photo tile by tile.
    music::MidiMelody melody;
    std::vector<PlanNote> fileNotes;
    if (!request.midi.empty()) {
        if (!music::readMidiMelody(request.midi, request.track, melody, error))
            return false;
        // A ratio of tempos stretches the lengths: a file at 120 beats a minute asked for at 60
        // gives 2, so that a half-second note lasts a second.
        const double scale = request.tempo ? melody.firstBeatsPerMinute / *request.tempo : 1.0;
        for (std::size_t i = 0; i < melody.notes.size(); ++i) {
            const auto& note = melody.notes[i];
            // A note lasts until the next onset, which takes in any gap between them. The last
            // note has no next onset and keeps its own length, at least 0.1 s before scaling.
            double length = i + 1 < melody.notes.size()
                                ? melody.notes[i + 1].onsetSeconds - note.onsetSeconds
                                : std::max(note.endSeconds - note.onsetSeconds, 0.1);
            fileNotes.push_back({note.pitch, length * scale});
        }
        out.melodyNotes = static_cast<int>(fileNotes.size());
        out.chordsReduced = melody.chordsReduced;
    }
    int highest = 0;
    if (!fileNotes.empty()) {
        for (const auto& note : fileNotes)
            highest = std::max(highest, note.pitch);
    } else {
        // Only a melody from the photo is refused for its range; planMelody moves a file's notes
        // by octaves instead. The limit is the tall tiles' 80, because the tile height is chosen
        // from this range further down.
        if (request.lowNote < noteOfPitchMeasure(1) || request.highNote > noteOfPitchMeasure(80) ||
            request.lowNote > request.highNote) {
            error = "the range " + noteName(request.lowNote) + "-" + noteName(request.highNote) +
                    " is not within the tiles' notes, A2 to E9";
            return false;
        }
        highest = request.highNote;
    }
    // 10-row tiles reach up to E9 where 5-row ones stop at C6, at half as many tiles and
    // twice the rest: a melody from a photo takes them when its range needs them, a melody
    // file keeps 5-row tiles and moves its few higher notes by octaves.
    const bool tall = fileNotes.empty() && highest > noteOfPitchMeasure(40);
    WalkAnswers answers = composedWalk;
    answers.tileHeight = tall ? 'A' : 'L';
    const TileWalk walk(info.width, info.height, answers);
    // shape keeps a pointer to walk, so walk must outlive each use of it. The width factor is 1 at
    // 320 pixels a row and 2 at 640.
    PlanShape shape{&walk, {static_cast<float>(info.width / 320), walk.tilePixels()}, ladder};
    out.tileRows = walk.tileRows();

    std::optional<PhotoGuide> guide;
    if (request.photo)
        guide = guideOf(*request.photo, display, allowed);

    NoteSource source;
    // Stays 0 for a melody from the photo. planMelody then counts each note in its figures and
    // ignores request.after, and the report picks its wording by it.
    int passLength = 0;
    std::vector<int> scaleNotesInRange;
    std::optional<PhotoMelody> photoMelody;
    if (!fileNotes.empty()) {
        passLength = static_cast<int>(fileNotes.size());
        // Wraps round: with 3 notes, index 4 gives the second note again. planMelody decides
        // whether a repeat is reached, and may ask for a note ahead of its turn, so the answer
        // depends on the index alone.
        source = [&](int, int index) -> std::optional<PlanNote> {
            return fileNotes[static_cast<std::size_t>(index) % fileNotes.size()];
        };
    } else {
        scaleNotesInRange =
            scaleNotes(request.scale, request.key, request.lowNote, request.highNote);
        if (scaleNotesInRange.empty()) {
            error = "the range " + noteName(request.lowNote) + "-" + noteName(request.highNote) +
                    " holds no note of the scale";
            return false;
        }
        if (request.lengths.empty()) {
            error = "no note lengths to choose from";
            return false;
        }
        // Set before shape is handed on. With it false, planMelody puts a note's length before its
        // onset and does not look ahead, so noteAt is asked once for each index, in rising order.
        shape.keepOnsets = false;
        // guide is set here: a file without notes has been refused, so no notes means no file, and
        // the check at the top then requires a photo.
        photoMelody.emplace(shape, *guide,
                            PhotoMelodyChoices{scaleNotesInRange, request.lengths,
                                               request.tempo.value_or(120.0), request.key});
        source = [&](int tile, int index) -> std::optional<PlanNote> {
            return photoMelody->noteAt(tile, index);
        };
    }
    // The plan has one entry for each tile of the walk, as planMelody fills the tiles left after
    // the melody, so the loop below may index it by tile number. source refers to locals here and
    // must be called before they go.
    out.tiles = planMelody(shape, source, passLength, request.after, out.figures);

    // The tiles' colours: following the photo where there is one, else plainly designed.
    out.screenWidth = info.width;
    out.screenHeight = info.height;
    out.screen.assign(std::size_t(info.width) * info.height, 0);
    std::vector<int> colours;
    const int n = walk.tilePixels();
    for (int t = 0; t < walk.tileCount(); ++t) {
        const PlannedTile& tile = out.tiles[t];
        const int* pixels = walk.walk(t);
        // Both ways get the same pitch measure and step sum, so a tile that cannot follow the
        // photo loses its likeness, not its note. Such tiles count as plain only when there is a
        // photo to follow.
        if (!guide ||
            !mergeTile(pixels, n, tile.pitchMeasure, tile.steps, ladder, *guide, colours)) {
            colours = designTile(tile.pitchMeasure, tile.steps, n, ladder);
            out.plainTiles += guide.has_value();
        }
        for (int i = 0; i < n; ++i)
            if (pixels[i] >= 0)
                out.screen[pixels[i]] = colours[i];
    }
    out.picture = picture::pictureOfScreen(request.adapter, request.mode, out.screen);
    if (guide)
        out.similarity = structuralSimilarity(screenLightness(out.screen, display),
                                              guide->lightness, info.width, info.height);
    // The tile with the fewest steps is the first to fall silent as the tempo factor drops, so it
    // decides for the whole piece.
    out.tempoPresses = safeTempoPresses(out.figures.leastSteps, shape.timing);

    out.answers = std::to_string(request.mode) + ",0,AS" + answers.tileHeight + "RRS";
    out.keyScript = keyScriptFor(request.mode);
    out.keyScript.replace(out.keyScript.find("{TILES}"), 7, std::string(1, answers.tileHeight));

    // The report.
    const PlanFigures& f = out.figures;
    // One buffer serves each report line, so a line is appended before the next is formatted.
    // snprintf cuts a longer text at 255 characters.
    char line[256];
    std::string& r = out.report;
    std::snprintf(line, sizeof line,
                  "answers: %d, silence colour 0, A S %c R R S (%d-row tiles)%s\n", request.mode,
                  answers.tileHeight, walk.tileRows(),
                  request.mode == 9 ? "; play it on an EGA adapter (--adapter ega)" : "");
    r += line;
    if (passLength > 0) {
        // The strings behind these c_str() calls are temporaries that live until the call ends;
        // taking the pointers out into variables first would leave them dangling.
        std::snprintf(
            line, sizeof line, "notes: %d of %d placed, %d moved by octaves into %s-%s%s\n",
            f.firstPassNotes, passLength, f.octaveMoves, noteName(noteOfPitchMeasure(1)).c_str(),
            noteName(noteOfPitchMeasure(walk.tilePixels())).c_str(),
            out.chordsReduced ? (", " + std::to_string(out.chordsReduced) +
                                 " chord notes left under their top notes")
                                    .c_str()
                              : "");
        r += line;
    } else {
        std::snprintf(line, sizeof line,
                      "notes: %d from the picture, on %zu note%s of the scale from %s to %s\n",
                      f.notesPlaced, scaleNotesInRange.size(),
                      scaleNotesInRange.size() == 1 ? "" : "s",
                      noteName(scaleNotesInRange.front()).c_str(),
                      noteName(scaleNotesInRange.back()).c_str());
        r += line;
    }
    if (passLength > 0)
        std::snprintf(line, sizeof line,
                      "timing: onset to onset within %.1f ms of the melody's, onsets within "
                      "%.1f ms\n",
                      f.largestLengthError * 1000, f.largestDrift * 1000);
    else
        std::snprintf(line, sizeof line, "timing: every length within %.1f ms of the grid's\n",
                      f.largestLengthError * 1000);
    r += line;
    // Tiles after the melody carry note -1, so those with a note of 0 or more are subtracted from
    // the tile count: 1500 of 1600 leaves 100.
    if (passLength > 0) {
        if (request.after == AfterMelody::Repeat)
            std::snprintf(line, sizeof line,
                          "length: the melody %s, then again to the last tile: %s in all\n",
                          minutes(f.melodySeconds).c_str(), minutes(f.pieceSeconds).c_str());
        else
            std::snprintf(line, sizeof line,
                          "length: the melody %s, then %d tiles as short as they go: %s more\n",
                          minutes(f.melodySeconds).c_str(),
                          walk.tileCount() - static_cast<int>(std::count_if(
                                                 out.tiles.begin(), out.tiles.end(),
                                                 [](const auto& t) { return t.note >= 0; })),
                          minutes(f.afterMelodySeconds).c_str());
    } else {
        std::snprintf(line, sizeof line, "length: %s, %.1f notes a second\n",
                      minutes(f.pieceSeconds).c_str(),
                      f.pieceSeconds > 0 ? f.notesPlaced / f.pieceSeconds : 0.0);
    }
    r += line;
    if (out.similarity) {
        std::snprintf(
            line, sizeof line, "picture: SSIM %.3f against the photo%s\n", *out.similarity,
            out.plainTiles ? (", " + std::to_string(out.plainTiles) +
                              (out.plainTiles == 1 ? " tile" : " tiles") + " could not follow it")
                                 .c_str()
                           : "");
        r += line;
    }
    // Seven is where safeTempoPresses stops counting, so the warning about more presses appears
    // only below it.
    std::snprintf(line, sizeof line,
                  "tempo keys: every tile sounds with up to %d presses of - from the start%s\n",
                  out.tempoPresses,
                  out.tempoPresses < 7 ? "; more make its shortest tiles silent" : "");
    r += line;
    return true;
}

} // namespace compose
