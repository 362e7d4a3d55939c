#include "driver/key_wait.h"

#include "platform/base/host.h"
#include "platform/console/keyboard.h"

#include <limits>

void waitForKey() {
    platform::host().keyWaitBegins();
    while (platform::pollKey().empty())
        platform::host().idle(platform::IdleReason::Key, std::numeric_limits<double>::infinity());
}
