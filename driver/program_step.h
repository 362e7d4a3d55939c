#pragma once
// One numbered step of the main sequence: the number is shown in a report's location, and
// once the error trap is armed a failing step is skipped and the next one runs.

#include "platform/base/errors.h"

// Step numbers are written so that their hex digits read as the step's own number (0x19 is
// step 19; 0xE1..0xE6 are the ending's E1..E6).
template <class Body> std::optional<platform::NumberedError> runStep(unsigned step, Body&& body) {
    platform::setProgramStep(step);
    return platform::trapStep(std::forward<Body>(body));
}
