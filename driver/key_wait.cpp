/*
 * Announces the wait to the host with the current display, then alternates polling and idling,
 * without a deadline, until pollKey returns something.
 */
#include "driver/key_wait.h"

#include "platform/base/attached_host.h"
#include "platform/console/keyboard.h"
#include "platform/display/display.h"

#include <limits>

void waitForKey() {
    platform::host().keyWaitBegins(platform::display());
    while (platform::pollKey().empty())
        platform::host().idle(platform::IdleReason::Key, std::numeric_limits<double>::infinity());
}
