/*
 * Queues keys first in, first out. Both readers let the host deliver due keys before they look;
 * only waitKey idles when there are none.
 */
#include "platform/console/keyboard.h"

#include "platform/base/attached_host.h"

#include <limits>

namespace platform {

bool Keyboard::type(const Text& key) {
    if (keys_.size() >= capacity)
        return false;
    keys_.push_back(key);
    return true;
}

Text Keyboard::take() {
    if (keys_.empty())
        return {};
    Text key = std::move(keys_.front());
    keys_.pop_front();
    return key;
}

Text pollKey() {
    host().pumpKeys();
    return keyboard().take();
}

Text waitKey() {
    for (;;) {
        host().pumpKeys();
        if (!keyboard().empty())
            return keyboard().take();
        // Idle may return without a key, so the loop pumps and looks again.
        host().idle(IdleReason::Key, std::numeric_limits<double>::infinity());
    }
}

Keyboard& keyboard() {
    static Keyboard theKeyboard;
    return theKeyboard;
}

} // namespace platform
