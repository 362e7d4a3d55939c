#pragma once
// The window's English help (F1): what the program is asking, in English, the keys that
// answer it and the window's own keys, drawn by the window over the screen in the PC's 8x16
// characters. It is the host's, never in display memory: screenshots never show it.

#include "host/common/english_guide.h"
#include "util/png_file.h"

#include <string>
#include <vector>

namespace hostio {

struct HelpState {
    const GuideStep& step;
    bool answerRefused = false;
    bool paused = false;
    bool muted = false;
    int volume = 10; // 0 to 10
};

// The help's lines, each at most helpColumns characters (words are never split unless one is
// longer than a line).
constexpr int helpColumns = 78;
std::vector<std::string> helpLines(const HelpState& state);

// The lines as a picture: light text on a dark blue panel, one character cell of margin.
RgbaImage helpPanel(const std::vector<std::string>& lines);

} // namespace hostio
