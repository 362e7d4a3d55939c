/*
 * Builds the help shown over the window in two steps: helpLines() turns the current state into
 * wrapped text, and helpPanel() draws those lines into an image with the ROM font. The two share a
 * convention: the first line is the title, which the panel colours differently. The panel does no
 * wrapping itself and grows to fit the longest line it is given.
 */
#include "host/sdl/help_overlay.h"

#include "platform/display/glyph_rom.h"

#include <sstream>

namespace hostio {

namespace {

constexpr std::uint32_t panelColour = 0xF0401800u; // 0xAABBGGRR: dark blue, nearly opaque
constexpr std::uint32_t textColour = 0xFFFFFFFFu;
constexpr std::uint32_t titleColour = 0xFF55FFFFu; // yellow

// Fills lines greedily, word by word. Runs of white space become one space, and text without words
// adds no line.
void wrapInto(std::vector<std::string>& lines, std::string_view text) {
    std::istringstream words{std::string(text)};
    std::string word;
    std::string line;
    while (words >> word) {
        // A word too long for a line is cut into full lines: if helpColumns were 40, a word of 100
        // characters would give two lines of 40 and leave 20 to start the next. The pending line
        // is pushed first to keep the order.
        while (word.size() > static_cast<std::size_t>(helpColumns)) {
            if (!line.empty()) {
                lines.push_back(line);
                line.clear();
            }
            lines.push_back(word.substr(0, helpColumns));
            word.erase(0, helpColumns);
        }
        // The 1 counts the space that would join the word to the line.
        if (!line.empty() &&
            line.size() + 1 + word.size() > static_cast<std::size_t>(helpColumns)) {
            lines.push_back(line);
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    if (!line.empty())
        lines.push_back(line);
}

} // namespace

std::vector<std::string> helpLines(const HelpState& state) {
    std::vector<std::string> lines{"English help (F1 hides it)"};
    if (state.answerRefused)
        wrapInto(lines, "That answer was not taken: the question is asked again.");
    wrapInto(lines, state.step.english);
    // During playback the step's own text is the playback help, so it is not repeated.
    if (state.step.keys != GuideKeys::Playback) {
        lines.emplace_back();
        wrapInto(lines,
                 std::string("Later, when the music plays: ") + std::string(englishPlaybackHelp()));
    }
    lines.emplace_back();
    // Volume counts in tenths: 7 shows as 70%. Muting hides the figure.
    std::string sound = state.muted ? "muted" : "volume " + std::to_string(state.volume * 10) + "%";
    if (state.paused)
        sound += ", paused";
    wrapInto(lines, "Window keys (never sent to the program): Ctrl+F7 pause or go on, Ctrl+F8 "
                    "and Ctrl+F9 volume down and up, Ctrl+F10 mute, Ctrl+F6 tile frame, Ctrl+F5 "
                    "screenshot, Alt+Enter full screen. Sound: " +
                        sound + ".");
    return lines;
}

RgbaImage helpPanel(const std::vector<std::string>& lines) {
    const platform::GlyphRom& rom = platform::glyphRom16;
    std::size_t columns = 0;
    for (const std::string& line : lines)
        columns = std::max(columns, line.size());
    RgbaImage image;
    // One blank column on each side: 26 characters give 28 * 8 = 224 pixels. The extra row of
    // height is split into half a row above and half below.
    image.width = static_cast<int>(columns + 2) * 8;
    image.height = static_cast<int>(lines.size() + 1) * rom.height;
    image.pixels.assign(static_cast<std::size_t>(image.width) * image.height, panelColour);
    for (std::size_t row = 0; row < lines.size(); ++row) {
        std::uint32_t colour = row == 0 ? titleColour : textColour;
        for (std::size_t column = 0; column < lines[row].size(); ++column) {
            // Unsigned, since a char above 127 could otherwise be negative and index before the
            // font table.
            auto code = static_cast<unsigned char>(lines[row][column]);
            for (int y = 0; y < rom.height; ++y) {
                std::uint8_t bits = rom.rows[static_cast<std::size_t>(code) * rom.height + y];
                std::size_t top = (row * rom.height + rom.height / 2 + y) * image.width;
                // The highest bit is the leftmost pixel; clear bits keep the panel colour.
                for (int x = 0; x < 8; ++x)
                    if (bits & (0x80 >> x))
                        image.pixels[top + (column + 1) * 8 + x] = colour;
            }
        }
    }
    return image;
}

} // namespace hostio
