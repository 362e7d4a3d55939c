#pragma once
// One line of the tone log, read back: time, frequency and duration as logged, and the error
// number of a call that failed (0 when it succeeded).

#include <sstream>
#include <string>

namespace testing_support {

struct LoggedTone {
    double atSeconds = 0;
    int frequencyHz = 0;
    float durationTicks = 0;
    int errorNumber = 0;
};

inline LoggedTone parseToneLogLine(const std::string& line) {
    std::istringstream fields(line);
    LoggedTone tone;
    fields >> tone.atSeconds >> tone.frequencyHz >> tone.durationTicks;
    if (!(fields >> tone.errorNumber))
        tone.errorNumber = 0;
    return tone;
}

} // namespace testing_support
