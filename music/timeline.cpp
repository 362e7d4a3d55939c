/*
 * Keeps the speaker's frequency changes in time order and turns each stretch between neighbours
 * into a tone. Reading the tones changes nothing, so they can be asked for repeatedly with
 * different ends.
 */
#include "music/timeline.h"

#include <algorithm>

namespace music {

void Timeline::apply(const platform::SpeakerEvent& event) {
    double time = event.timeSeconds >= 0 ? event.timeSeconds : 0; // NaN too: at once
    if (event.cancelLater) {
        // With changes at 1, 2 and 3 s, a cancelling one at 2 s removes the last; the equal one
        // stays, but its tone has no length and is left out.
        while (!changes_.empty() && changes_.back().timeSeconds > time)
            changes_.pop_back();
    } else if (!changes_.empty()) {
        time = std::max(time, changes_.back().timeSeconds);
    }
    changes_.push_back(Change{time, event.frequencyHz});
}

std::vector<PlayedTone> Timeline::tones(double endSeconds) const {
    std::vector<PlayedTone> result;
    for (std::size_t i = 0; i < changes_.size(); ++i) {
        const Change& change = changes_[i];
        if (change.frequencyHz <= 0)
            continue;
        double end = i + 1 < changes_.size() ? changes_[i + 1].timeSeconds : endSeconds;
        end = std::min(end, endSeconds);
        if (end > change.timeSeconds)
            result.push_back(PlayedTone{change.timeSeconds, end, change.frequencyHz});
    }
    return result;
}

} // namespace music
