/*
 * Plays the logged calls again on the speaker, with the replay host's clock set to each call's
 * time; the speaker events that reach the host build the timeline from which the tones are read.
 */
#include "support/tone_log_replay.h"

#include "platform/base/null_host.h"
#include "platform/speaker/speaker.h"
#include "support/attached_machine.h"
#include "support/tone_log_line.h"

#include <algorithm>
#include <cstdint>
#include <sstream>

namespace testing_support {

std::vector<music::PlayedTone> replayToneLog(const std::string& log, double endSeconds) {
    struct Replay : platform::NullHost {
        music::Timeline timeline;
        void speakerEvent(const platform::SpeakerEvent& e) override { timeline.apply(e); }
    } replay;
    AttachedMachine attached(replay);
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line)) {
        auto [at, frequency, duration, error] = parseToneLogLine(line);
        if (error != 0)
            continue;
        // The clock never goes back: at 2.5 s, a line logged at 2.4 is played at 2.5.
        replay.setClockSeconds(std::max(replay.clockSeconds(), at));
        platform::speaker().playTone(static_cast<std::int16_t>(frequency), duration);
    }
    return replay.timeline.tones(endSeconds);
}

} // namespace testing_support
