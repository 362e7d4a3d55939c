/*
 * Jumps the clock forward to a finite deadline; an infinite one leaves it.
 */
#include "platform/base/null_host.h"

#include <cmath>

namespace platform {

void NullHost::idle(IdleReason, double untilSeconds) {
    if (std::isfinite(untilSeconds) && untilSeconds > clockSeconds_)
        clockSeconds_ = untilSeconds;
}

} // namespace platform
