/*
 * Keeps one text line per tone in memory and writes them all together at the end.
 */
#include "host/common/tone_log.h"

#include "util/output_file.h"

#include <cstdio>

namespace hostio {

void ToneLog::record(double timeSeconds, int frequencyHz, float durationTicks, int errorNumber) {
    char line[96];
    // Nine significant digits identify any float exactly. 1.5 s, 440 Hz and 2 ticks give "1.500000
    // 440 2"; error 5 would append " 5".
    int length = std::snprintf(line, sizeof line, "%.6f %d %.9g", timeSeconds, frequencyHz,
                               static_cast<double>(durationTicks));
    if (errorNumber != 0)
        std::snprintf(line + length, sizeof line - length, " %d", errorNumber);
    lines_.emplace_back(line);
}

bool ToneLog::write(OutputFile& out) const {
    std::string text;
    for (const std::string& line : lines_) {
        text += line;
        text += '\n';
    }
    return out.write(text.data(), text.size()) && out.commit();
}

} // namespace hostio
