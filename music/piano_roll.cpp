/*
 * Paints tones and key changes into a pixel buffer, one layer over another. The length of the
 * piece fixes the time a column stands for and the tones fix the pitch range; later positions are
 * worked out from these two, so both must be settled before the canvas is made. Grid, tones, marks
 * and time labels follow in that order, and where they meet the later one covers the earlier.
 */
#include "music/piano_roll.h"

#include "music/midi_file.h"
#include "platform/display/cell_font.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace music {

namespace {

// Keep this even: half of it separates the top of a note's band from its centre row, and two
// halves put the octave line directly under the band.
constexpr int pixelsPerSemitone = 4;
constexpr int glyphSize = 8;
constexpr int leftMargin = 4 * glyphSize;   // "C8" and a gap
constexpr int topMargin = 3 * glyphSize;    // time labels and key-change labels
constexpr int bottomMargin = 4 * glyphSize; // the legend
constexpr int rightMargin = glyphSize;
constexpr int lowestLabelledNote = 36;   // C2
constexpr int highestLabelledNote = 108; // C8

// Red goes in the lowest byte and full opacity in the highest: rgb(255, 178, 56) gives 0xFF38B2FF.
// Nothing is masked, so each part must be 0 to 255.
constexpr std::uint32_t rgb(int r, int g, int b) {
    return 0xFF000000u | std::uint32_t(b) << 16 | std::uint32_t(g) << 8 | std::uint32_t(r);
}
constexpr std::uint32_t background = rgb(16, 20, 26);
constexpr std::uint32_t plotBackground = rgb(24, 28, 36);
constexpr std::uint32_t blackKeyRow = rgb(20, 24, 31);
constexpr std::uint32_t octaveLine = rgb(70, 78, 92);
constexpr std::uint32_t minuteLine = rgb(96, 104, 118);
constexpr std::uint32_t tenSecondLine = rgb(44, 50, 60);
constexpr std::uint32_t toneBar = rgb(255, 178, 56);
constexpr std::uint32_t markLine = rgb(230, 70, 230);
constexpr std::uint32_t text = rgb(210, 214, 222);

class Canvas {
  public:
    Canvas(int width, int height, std::uint32_t fill)
        : width_(width), height_(height), pixels_(std::size_t(width) * height, fill) {}
    void set(int x, int y, std::uint32_t colour) {
        if (x >= 0 && y >= 0 && x < width_ && y < height_)
            pixels_[std::size_t(y) * width_ + x] = colour;
    }
    // The rectangle is cut to the canvas before the loops run, so it may lie partly or wholly
    // outside; a width or height of 0 or less paints nothing.
    void fill(int x, int y, int w, int h, std::uint32_t colour) {
        for (int j = std::max(y, 0); j < std::min(y + h, height_); ++j)
            for (int i = std::max(x, 0); i < std::min(x + w, width_); ++i)
                pixels_[std::size_t(j) * width_ + i] = colour;
    }
    // ASCII text in the 8x8 code page 437 font, top-left at (x, y); returns the end x.
    int write(int x, int y, const std::string& s, std::uint32_t colour) {
        const platform::CellFont& font = platform::cellFont(glyphSize, glyphSize);
        // Unsigned, so that codes above 127 index the upper half of the font instead of going
        // negative.
        for (unsigned char c : s) {
            const std::vector<std::uint16_t>& glyph = font.rows[c];
            for (int j = 0; j < glyphSize && j < int(glyph.size()); ++j)
                for (int i = 0; i < glyphSize; ++i)
                    if ((glyph[std::size_t(j)] >> (glyphSize - 1 - i)) & 1)
                        set(x + i, y + j, colour);
            x += glyphSize;
        }
        return x;
    }
    int width() const { return width_; }
    // Moves the pixels out, leaving none to draw on, so this must be the last call.
    RollImage take() { return RollImage{width_, height_, std::move(pixels_)}; }

  private:
    int width_;
    int height_;
    std::vector<std::uint32_t> pixels_;
};

// The exact MIDI pitch (note + bend) of a tone, or NaN above the highest note.
double exactPitch(double frequencyHz) {
    if (!midiPitchOf(frequencyHz))
        return std::nan("");
    // Doubling the frequency adds 12: 440 Hz gives 69 and 880 Hz gives 81. A frequency between two
    // notes keeps its fraction.
    return 69.0 + 12.0 * std::log2(frequencyHz / 440.0);
}

// Rounds to whole seconds before splitting, so 59.6 gives "1:00"; 3725 gives "1:02:05".
std::string clockText(double seconds) {
    long total = std::lround(seconds);
    char s[32];
    if (total >= 3600)
        std::snprintf(s, sizeof s, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
    else
        std::snprintf(s, sizeof s, "%ld:%02ld", total / 60, total % 60);
    return s;
}

std::string sliceText(double seconds) {
    char s[32];
    if (seconds < 1)
        std::snprintf(s, sizeof s, "%g ms", seconds * 1000);
    else
        std::snprintf(s, sizeof s, "%g s", seconds);
    return s;
}

// Both changes give "x0.5 o3", for example; a mark with neither gives an empty string.
std::string shortMarkText(const ControlMark& mark) {
    char s[48];
    std::string t;
    if (mark.lengthChanged) {
        std::snprintf(s, sizeof s, "x%g", mark.durationFactor);
        t += s;
    }
    if (mark.octaveChanged) {
        std::snprintf(s, sizeof s, "%so%d", t.empty() ? "" : " ", mark.octave);
        t += s;
    }
    return t;
}

} // namespace

// For 300 s, 0.05 would need 6000 columns, so 0.1 is taken, with 3000.
double rollSecondsPerColumn(double pieceSeconds) {
    static const double steps[] = {0.05, 0.1, 0.2, 0.25, 0.5, 1, 2, 5, 10, 15, 30, 60};
    for (double step : steps)
        if (pieceSeconds / step <= rollMostColumns)
            return step;
    // Reached beyond 240000 s, where 60 s a column is too fine: 300000 s ends at 120.
    double step = 60;
    while (pieceSeconds / step > rollMostColumns)
        step *= 2;
    return step;
}

RollImage pianoRoll(const std::vector<PlayedTone>& tones, const std::vector<ControlMark>& marks,
                    double pieceSeconds) {
    pieceSeconds = std::max(pieceSeconds, 0.0);
    const double slice = rollSecondsPerColumn(pieceSeconds);
    // Rounding up gives a last partial slice its own column, and an empty piece still gets one.
    const int columns = std::max(1, static_cast<int>(std::ceil(pieceSeconds / slice)));

    // The pitch range: C2 to C8, widened to whole octaves around every tone.
    int lowNote = lowestLabelledNote, highNote = highestLabelledNote;
    for (const PlayedTone& tone : tones) {
        double pitch = exactPitch(tone.frequencyHz);
        if (std::isnan(pitch))
            continue;
        // Rounding to the nearest note comes first, so 35.8 counts as 36 and leaves the range
        // alone, while 34.6 counts as 35 and lowers it to 24.
        lowNote = std::min(lowNote, static_cast<int>(std::floor(std::round(pitch) / 12.0)) * 12);
        highNote = std::max(highNote, static_cast<int>(std::ceil(std::round(pitch) / 12.0)) * 12);
    }
    highNote = std::min(highNote, 132);
    // The extra semitone gives both end notes a full band: 36 to 108 takes 72 * 4 + 4 = 292 rows.
    const int plotHeight = (highNote - lowNote) * pixelsPerSemitone + pixelsPerSemitone;
    const int width = leftMargin + columns + rightMargin;
    const int legendWidth = 60 * glyphSize;
    // A short piece widens the canvas for the legend, but the plot keeps its own number of
    // columns.
    Canvas canvas(std::max(width, leftMargin + legendWidth), topMargin + plotHeight + bottomMargin,
                  background);
    const int plotLeft = leftMargin, plotTop = topMargin;
    // The centre row of a pitch.
    auto rowOf = [&](double pitch) {
        // A fractional pitch is placed to the nearest quarter of a semitone, one pixel row.
        return plotTop + static_cast<int>(std::lround((highNote - pitch) * pixelsPerSemitone)) +
               pixelsPerSemitone / 2;
    };

    canvas.fill(plotLeft, plotTop, columns, plotHeight, plotBackground);
    for (int note = lowNote; note <= highNote; ++note) {
        int semitone = note % 12;
        bool blackKey =
            semitone == 1 || semitone == 3 || semitone == 6 || semitone == 8 || semitone == 10;
        int top = rowOf(note) - pixelsPerSemitone / 2;
        if (blackKey)
            canvas.fill(plotLeft, top, columns, pixelsPerSemitone, blackKeyRow);
    }
    // The time labels stand at a regular step: the shortest of whole minutes, then multiples
    // of them, that leaves room for the widest label between two of them.
    const int widestLabel = glyphSize * static_cast<int>(clockText(pieceSeconds).size());
    // A two-hour piece has 2 s a column and needs 64 pixels for "2:00:00" and a gap: 60 s gives 30
    // and 120 s gives 60, so 300 s, with 150, is chosen. If even an hour is too narrow, the loop
    // below goes on doubling.
    long labelStep = 60;
    for (long step : {60L, 120L, 300L, 600L, 900L, 1800L, 3600L}) {
        labelStep = step;
        if (step / slice >= widestLabel + glyphSize)
            break;
    }
    while (labelStep / slice < widestLabel + glyphSize)
        labelStep *= 2;
    // Time marks: every minute (only the labelled ones where minutes crowd together), and every
    // ten seconds where they stand apart.
    const bool tenSeconds = 10.0 / slice >= 8;
    const bool minutes = 60.0 / slice >= 4;
    for (long second = 10; second < pieceSeconds; second += 10) {
        // When minutes crowd together, lines remain at multiples of labelStep, so each still
        // stands under a time label's place.
        bool minute = second % 60 == 0 && (minutes || second % labelStep == 0);
        if (!minute && !tenSeconds)
            continue;
        int x = plotLeft + static_cast<int>(std::lround(second / slice));
        canvas.fill(x, plotTop, 1, plotHeight, minute ? minuteLine : tenSecondLine);
    }
    // Octave lines and their labels.
    for (int note = (lowNote + 11) / 12 * 12; note <= highNote; note += 12) {
        // This is the first row beneath the note's band, the border with the B below. For lowNote
        // it falls just under the plot.
        int y = rowOf(note) + pixelsPerSemitone / 2;
        canvas.fill(plotLeft, y, columns, 1, octaveLine);
        canvas.write(4, y - glyphSize / 2 - 1, "C" + std::to_string(note / 12 - 1), text);
    }
    // The tones.
    for (const PlayedTone& tone : tones) {
        double pitch = exactPitch(tone.frequencyHz);
        if (std::isnan(pitch))
            continue;
        // Start rounds down and end rounds up, so a tone from 0.32 to 0.35 s at 0.1 s a column
        // fills column 3 and stays visible.
        int x0 = static_cast<int>(std::floor(tone.startSeconds / slice));
        int x1 = std::max(x0 + 1, static_cast<int>(std::ceil(tone.endSeconds / slice)));
        // Three of the four rows are filled, which leaves a gap between bars a semitone apart.
        canvas.fill(plotLeft + x0, rowOf(pitch) - 1, x1 - x0, pixelsPerSemitone - 1, toneBar);
    }
    // Live key changes: a line through the plot, and a short label above it. Of marks too
    // close for their labels the latest keeps its label: it tells the value that holds.
    int labelsFreeBefore = canvas.width();
    for (auto mark = marks.rbegin(); mark != marks.rend(); ++mark) {
        int x = plotLeft + static_cast<int>(std::floor(mark->timeSeconds / slice));
        // Every other row is left out so that the tones show through.
        for (int y = plotTop; y < plotTop + plotHeight; y += 2)
            canvas.set(x, y, markLine);
        canvas.fill(x, glyphSize * 2, 1, plotTop - glyphSize * 2, markLine);
        std::string label = shortMarkText(*mark);
        int labelEnd = x + 2 + glyphSize * static_cast<int>(label.size());
        // A label must end one character before the next labelled mark, or before the canvas edge.
        // One that does not fit is dropped, but its line stays and the limit does not move.
        if (labelEnd + glyphSize <= labelsFreeBefore) {
            canvas.write(x + 2, glyphSize + 2, label, markLine);
            labelsFreeBefore = x;
        }
    }
    // Time labels above the marks, from the start at the step chosen above.
    int timeLabelsFreeFrom = 0;
    for (long second = 0; second < pieceSeconds; second += labelStep) {
        int x = plotLeft + static_cast<int>(std::lround(second / slice));
        if (x < timeLabelsFreeFrom)
            continue;
        timeLabelsFreeFrom = canvas.write(x, 1, clockText(second), text) + glyphSize;
    }
    // The legend.
    int y = plotTop + plotHeight + glyphSize;
    int x = plotLeft;
    canvas.fill(x, y + 2, 16, pixelsPerSemitone - 1, toneBar);
    x = canvas.write(x + 20, y, "tone", text) + glyphSize * 2;
    for (int j = 0; j < glyphSize; j += 2)
        canvas.set(x, y + j, markLine);
    x = canvas.write(x + 4, y, "key: x note length, o octave", markLine) + glyphSize * 2;
    // The second row ends 28 pixels below the plot, within the 32 of bottomMargin; a taller legend
    // needs a larger margin.
    y += glyphSize + 4;
    x = plotLeft;
    canvas.fill(x, y, 1, glyphSize, minuteLine);
    canvas.write(x + 4, y,
                 "minute   1 column = " + sliceText(slice) + "   empty = silence   " +
                     clockText(pieceSeconds),
                 text);
    return canvas.take();
}

} // namespace music
