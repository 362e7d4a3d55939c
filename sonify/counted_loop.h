#pragma once
// The counted loop of the scan: limit and step fixed on entry, the test before every pass,
// single-precision advance.

#include "platform/base/errors.h"
#include "platform/base/numbers.h"

// Runs body while variable has not passed limit: with a negative step while variable >= limit,
// otherwise while variable <= limit. The limit and the step are stored as singles once, on
// entry, and variable starts at start; a start already past the limit runs no pass. After each
// pass variable = variable + step, stored as a single. Each store is a step of its own, so once
// the trap is armed a failing store is skipped and the loop goes on.
template <class Body>
void countedLoop(float& variable, platform::Extended start, platform::Extended limit,
                 platform::Extended step, Body&& body) {
    float keptLimit = 0;
    float keptStep = 0;
    platform::trapStep([&] { platform::storeSingle(keptLimit, limit); });
    platform::trapStep([&] { platform::storeSingle(keptStep, step); });
    platform::trapStep([&] { platform::storeSingle(variable, start); });
    while (keptStep < 0 ? variable >= keptLimit : variable <= keptLimit) {
        body();
        platform::trapStep(
            [&] { platform::storeSingle(variable, platform::Extended(variable) + keptStep); });
    }
}
