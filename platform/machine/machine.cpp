#include "platform/machine/machine.h"

#include "platform/base/errors.h"
#include "platform/console/console.h"
#include "platform/console/keyboard.h"
#include "platform/files/files.h"
#include "platform/speaker/speaker.h"

namespace platform {

void resetMachine(const MachineConfig& config) {
    resetDisplay(config.adapter);
    keyboard().clear();
    speaker().reset();
    setCurrentDirectory(config.directory.empty() ? std::filesystem::current_path()
                                                 : config.directory);
    resetErrorState();
    resetConsole();
}

bool typeKey(const Text& key) {
    return keyboard().type(key);
}

bool keyWaiting() {
    return !keyboard().empty();
}

double speakerQueueEndSeconds() {
    return speaker().queueEndSeconds();
}

} // namespace platform
