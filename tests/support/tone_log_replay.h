#pragma once
// What the speaker played in a run, replayed from its tone log through the real tone queue:
// each call at its logged time, as the run made it.

#include "music/timeline.h"

#include <string>
#include <vector>

namespace testing_support {

// The tones of the log's calls, as the queue played them up to endSeconds.
std::vector<music::PlayedTone> replayToneLog(const std::string& log, double endSeconds);

} // namespace testing_support
