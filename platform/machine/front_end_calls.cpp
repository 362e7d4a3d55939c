/*
 * Forwards each front-end call to the one machine's keyboard or speaker and keeps no state itself.
 */
#include "platform/machine/front_end_calls.h"

#include "platform/machine/machine.h"

namespace platform {

bool typeKey(const Text& key) {
    return machine().keyboard.type(key);
}

bool keyWaiting() {
    return !machine().keyboard.empty();
}

double speakerQueueEndSeconds() {
    return machine().speaker.queueEndSeconds();
}

} // namespace platform
